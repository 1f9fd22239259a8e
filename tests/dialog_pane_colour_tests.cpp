// The preview panes show a photograph with a colour profile as a
// colour-managed viewer does: through its profile to the display's, by the
// system's colour management, and say so under the panes. The fixture is a
// 48 x 32 JPEG (cjpeg) carrying Debian's compatibleWithAdobeRGB1998.icc
// (icc-profiles-free, embedded by exiftool); the reference is ImageMagick's
// LittleCMS conversion of it to sRGB (`convert adobe-rgb-48x32.jpg -profile
// sRGB.icc`), whose numbers lie up to 120 levels from the file's own.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/ScratchFile.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"

namespace {

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> samples;
};

Rgb readPpm(const std::string& path) {
  const std::vector<uint8_t> bytes = fileBytes(path);
  Rgb image;
  int maximum = 0, used = 0;
  const std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  if (sscanf(text.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maximum, &used) != 3 ||
      maximum != 255) {
    ADD_FAILURE() << "not a PPM: " << path;
    return image;
  }
  const size_t start = size_t(used) + 1, size = size_t(image.width) * image.height * 3;
  if (bytes.size() < start + size) {
    ADD_FAILURE() << "short PPM: " << path;
    return image;
  }
  image.samples.assign(bytes.begin() + start, bytes.begin() + start + size);
  return image;
}

struct Measured {
  int largest = 1000;  // channel difference from the reference, at worst
  double mean = 1000;
};

// The pane shows the 48 x 32 image centred at 100 %.
Measured against(const ClientPixels& pane, const Rgb& reference) {
  Measured result;
  const int left = (pane.width - reference.width) / 2, top = (pane.height - reference.height) / 2;
  if (left < 0 || top < 0) return result;
  int largest = 0;
  double total = 0;
  for (int y = 0; y < reference.height; y++) {
    for (int x = 0; x < reference.width; x++) {
      const COLORREF shown = pane.at(left + x, top + y);
      const uint8_t* want = &reference.samples[(size_t(y) * reference.width + x) * 3];
      for (int c = 0; c < 3; c++) {
        const int value = c == 0 ? GetRValue(shown) : c == 1 ? GetGValue(shown) : GetBValue(shown);
        largest = std::max(largest, abs(value - want[c]));
        total += abs(value - want[c]);
      }
    }
  }
  result.largest = largest;
  result.mean = total / (3.0 * reference.width * reference.height);
  return result;
}

TEST(PaneColour, AProfiledPhotographShowsThroughItsProfileAndSaysSo) {
  const Rgb reference = readPpm(testFixture("adobe-rgb-48x32-as-srgb.ppm"));
  ASSERT_EQ(reference.width, 48);
  HostWindow window;
  AlertWatcher alerts;
  Document document;
  ASSERT_TRUE(
      openDocument(kestrelModule(), window.handle(), testFixture("adobe-rgb-48x32.jpg"), &document)
          .succeeded());
  Measured source, jpeg, jpegWithoutProfile;
  std::string note;
  OptionsDialogDriver driver([&](DialogHand& hand) {
    HWND jpegPane = hand.paneOver(IDC_JPEG_PANE);
    DialogHand::waitFor(
        [&] {
          source = against(grabClient(hand.paneOver(IDC_SOURCE_PANE)), reference);
          jpeg = against(grabClient(jpegPane), reference);
          return source.largest <= 3 && jpeg.mean < 3;
        },
        5000);
    note = hand.text(IDC_PROFILE_NOTE);
    holdForScreenshot("colour-profile");
    // A file saved without the profile shows its numbers as they are.
    hand.click(IDC_KEEP_PROFILE);
    DialogHand::waitFor(
        [&] {
          jpegWithoutProfile = against(grabClient(jpegPane), reference);
          return jpegWithoutProfile.mean > 6;
        },
        5000);
    hand.click(IDCANCEL);
  });
  ScratchFile output;
  saveDocument(kestrelModule(), window.handle(), &document, output.path(), nullptr);
  ASSERT_TRUE(driver.sawDialog());
  EXPECT_EQ(note, "Shown through the document's colour profile");
  EXPECT_LE(source.largest, 3) << "mean " << source.mean;
  EXPECT_LT(jpeg.mean, 3) << "largest " << jpeg.largest;
  EXPECT_GT(jpegWithoutProfile.mean, 6) << "largest " << jpegWithoutProfile.largest;
}

}  // namespace
