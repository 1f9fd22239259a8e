// The panes' colour transform on its own, through Wine's mscms: an RGB
// profile (Debian's compatibleWithAdobeRGB1998.icc) converts the panes' xRGB
// pixels to the display's sRGB as ImageMagick's LittleCMS does (the saturated
// red of the profiled fixture, 231 40 30, is 255 35 23 there), in place and
// in the panes' byte order; a gray profile, which does not describe RGB
// numbers, and a truncated one build no transform and leave pixels alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <vector>

#include "dialog/PaneColour.h"
#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"

namespace {

TEST(PaneColourTransform, AnRgbProfileConvertsThePanesPixelsAndOthersBuildNone) {
  const std::vector<uint8_t> adobe = fileBytes(testFixture("compatible-with-adobe-rgb-1998.icc"));
  const std::vector<uint8_t> gray = fileBytes(testFixture("gray-profile.icc"));
  ASSERT_EQ(adobe.size(), 580u);
  ColourTransform transform;
  ASSERT_TRUE(transform.build(adobe.data(), adobe.size(), GetDesktopWindow()));
  // Blue, green, red, spare: the red block, then a middle gray, which an
  // RGB profile of the same white and gamma nearly keeps.
  uint8_t pixels[8] = {30, 40, 231, 0, 128, 128, 128, 0};
  ASSERT_TRUE(transform.convert(pixels, 2));
  EXPECT_LE(abs(pixels[2] - 255), 3);
  EXPECT_LE(abs(pixels[1] - 35), 3);
  EXPECT_LE(abs(pixels[0] - 23), 3);
  for (int c = 4; c < 7; c++) EXPECT_LE(abs(pixels[c] - 128), 6) << c;

  EXPECT_FALSE(transform.build(gray.data(), gray.size(), GetDesktopWindow()));
  EXPECT_FALSE(transform.built());
  EXPECT_FALSE(transform.build(adobe.data(), 100, GetDesktopWindow()));
  uint8_t untouched[4] = {30, 40, 231, 0};
  EXPECT_FALSE(transform.convert(untouched, 1));
  EXPECT_EQ(untouched[2], 231);
}

}  // namespace
