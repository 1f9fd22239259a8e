// Region smoothing: the blur of every position class against the blur's table
// written out case by case, the blend against its formula as written, the
// edge cases of strength and mask, images one pixel wide or high, and which
// changes rebuild the caches.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "engine/job/CompressionJob.h"
#include "engine/kernels/BlendRow.h"
#include "engine/kernels/BlurRow.h"
#include "helpers/GuardedBuffer.h"
#include "helpers/TestImage.h"

namespace {

std::unique_ptr<CompressionJob> jobFor(TestImage& image) {
  return std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                          image.rowBytes, image.maskData(), image.maskRowBytes);
}

// The blur as its table lays it out. Images one pixel wide or high, which the
// table does not cover, take the plain mean of the neighbours along their one
// line that exist (the pixel alone for 1 × 1).
unsigned referenceBlur(const TestImage& image, uint32_t x, uint32_t y, int channel) {
  auto at = [&](int dx, int dy) -> unsigned {
    return image.pixels[size_t(y + dy) * image.rowBytes + (x + dx) * 3 + channel];
  };
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  const bool firstColumn = x == 0, lastColumn = x == w - 1;
  const bool firstRow = y == 0, lastRow = y == h - 1;
  if (w == 1 || h == 1) {
    unsigned sum = 0, count = 0;
    for (int d = -1; d <= 1; d++) {
      const bool exists = w == 1 ? (d >= 0 || !firstRow) && (d <= 0 || !lastRow)
                                 : (d >= 0 || !firstColumn) && (d <= 0 || !lastColumn);
      if (!exists) continue;
      sum += w == 1 ? at(0, d) : at(d, 0);
      count++;
    }
    return sum / count;
  }
  if (!firstColumn && !lastColumn && !firstRow && !lastRow) {
    return (at(-1, -1) + 2 * at(0, -1) + at(1, -1) + 2 * at(-1, 0) + 2 * at(0, 0) + 2 * at(1, 0) +
            at(-1, 1) + 2 * at(0, 1) + at(1, 1)) /
           14;
  }
  const int inwardX = firstColumn ? 1 : -1;
  const int inwardY = firstRow ? 1 : -1;
  if ((firstColumn || lastColumn) && (firstRow || lastRow)) {
    return (at(0, 0) + at(inwardX, 0) + at(0, inwardY) + at(inwardX, inwardY)) / 4;
  }
  unsigned sum = 0;
  for (int d = -1; d <= 1; d++) {
    sum += firstColumn || lastColumn ? at(0, d) + at(inwardX, d) : at(d, 0) + at(d, inwardY);
  }
  return sum / 6;
}

// The blend exactly as its formula is written, in unsigned 32-bit arithmetic.
unsigned referenceBlend(uint8_t region, unsigned s, unsigned m, unsigned o, unsigned b) {
  if (region == Fore) return ((m * b + (255 - m) * o) * s + (25500 - 255 * s) * o) / 25500;
  return ((m * o + (255 - m) * b) * s + (25500 - 255 * s) * o) / 25500;
}

// Whether two images in the source's layout agree on their pixel bytes (the
// padding at each row's end is not part of either).
bool samePixels(const TestImage& image, const uint8_t* a, const uint8_t* b) {
  for (uint32_t y = 0; y < image.height; y++) {
    if (memcmp(a + size_t(y) * image.rowBytes, b + size_t(y) * image.rowBytes, image.width * 3)) {
      return false;
    }
  }
  return true;
}

struct Size {
  uint32_t width;
  uint32_t height;
};

const Size sizes[] = {{2, 2}, {3, 3}, {2, 7}, {7, 2}, {4, 5}, {33, 17},
                      {1, 1}, {1, 2}, {2, 1}, {1, 6}, {6, 1}, {1, 40}};

TEST(RegionSmoothing, BlurFollowsItsTableAtEveryPosition) {
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    TestImage image = colourImage(size.width, size.height, size.width * 100 + size.height);
    auto job = jobFor(image);
    const uint8_t* blurred = job->blurredSource();
    for (uint32_t y = 0; y < size.height; y++) {
      for (uint32_t x = 0; x < size.width; x++) {
        for (int c = 0; c < 3; c++) {
          ASSERT_EQ(blurred[size_t(y) * image.rowBytes + x * 3 + c], referenceBlur(image, x, y, c))
              << "at " << x << ", " << y << " channel " << c;
        }
      }
    }
  }
}

TEST(RegionSmoothing, BlurLeavesAUniformImageUnchanged) {
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    TestImage image = colourImage(size.width, size.height);
    for (uint32_t y = 0; y < size.height; y++) {
      for (uint32_t x = 0; x < size.width; x++) memcpy(image.pixel(x, y), "\xC8\x07\x5A", 3);
    }
    auto job = jobFor(image);
    EXPECT_TRUE(samePixels(image, job->blurredSource(), image.pixels.data()));
  }
}

TEST(RegionSmoothing, TwoByTwoImageIsTheMeanOfItsFourPixels) {
  TestImage image = colourImage(2, 2);
  const uint8_t values[4][3] = {{10, 0, 255}, {20, 1, 255}, {30, 1, 255}, {41, 1, 254}};
  for (int i = 0; i < 4; i++) memcpy(image.pixel(i % 2, i / 2), values[i], 3);
  auto job = jobFor(image);
  const uint8_t* blurred = job->blurredSource();
  for (int i = 0; i < 4; i++) {
    const uint8_t* pixel = blurred + (i / 2) * image.rowBytes + (i % 2) * 3;
    EXPECT_EQ(pixel[0], 25);   // 101 / 4: the remainder is dropped
    EXPECT_EQ(pixel[1], 0);    // 3 / 4
    EXPECT_EQ(pixel[2], 254);  // 1019 / 4
  }
}

TEST(RegionSmoothing, BlendFollowsItsFormula) {
  TestImage image = colourImage(37, 23, 5);
  addMask(image, 0);
  uint32_t state = 99;
  for (uint8_t& m : image.mask) m = static_cast<uint8_t>((state = state * 69069u + 1) >> 24);
  for (uint8_t region : {Fore, Back}) {
    for (unsigned s : {0u, 1u, 37u, 99u, 100u}) {
      SCOPED_TRACE(testing::Message() << "region " << int(region) << " smoothing " << s);
      auto job = jobFor(image);
      job->setSmoothRegion(region);
      job->setSmoothing(s);
      const uint8_t* smoothed = job->smoothedSource();
      const uint8_t* blurred = job->blurredSource();
      for (uint32_t y = 0; y < image.height; y++) {
        for (uint32_t i = 0; i < image.width * 3; i++) {
          const size_t at = size_t(y) * image.rowBytes + i;
          ASSERT_EQ(smoothed[at], referenceBlend(region, s, image.maskRow(y)[i / 3],
                                                 image.pixels[at], blurred[at]))
              << "at byte " << i << " of row " << y;
        }
      }
    }
  }
}

TEST(RegionSmoothing, StrengthAndMaskExtremesGiveSourceOrBlurred) {
  enum Expected { Source, Blurred };
  struct Case {
    uint8_t region;
    unsigned smoothing;
    int mask;  // -1: a ramp from 0 to 255
    Expected expected;
  };
  const Case cases[] = {
      {Fore, 0, -1, Source},    {Back, 0, -1, Source},   {Fore, 100, 255, Blurred},
      {Back, 100, 0, Blurred},  {Fore, 100, 0, Source},  {Fore, 50, 0, Source},
      {Back, 100, 255, Source}, {Back, 50, 255, Source},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "region " << int(c.region) << " smoothing " << c.smoothing
                                    << " mask " << c.mask);
    TestImage image = colourImage(45, 31, 3);
    if (c.mask < 0) {
      addMaskRamp(image);
    } else {
      addMask(image, uint8_t(c.mask));
    }
    auto job = jobFor(image);
    job->setSmoothRegion(c.region);
    job->setSmoothing(c.smoothing);
    const uint8_t* smoothed = job->smoothedSource();
    const uint8_t* expected = c.expected == Source ? image.pixels.data() : job->blurredSource();
    EXPECT_TRUE(samePixels(image, smoothed, expected));
  }
  // A real blend lies strictly between: not all source, not all blurred.
  TestImage image = colourImage(45, 31, 3);
  addMask(image, 128);
  auto job = jobFor(image);
  job->setSmoothRegion(Fore);
  job->setSmoothing(100);
  EXPECT_FALSE(samePixels(image, job->smoothedSource(), image.pixels.data()));
  EXPECT_FALSE(samePixels(image, job->smoothedSource(), job->blurredSource()));
}

// The fast form against the portable one over every mask value and every pair
// of source and blurred byte; neighbouring pixels have different mask values,
// and each row's width leaves a tail of two pixels.
TEST(RegionSmoothing, BothBlendFormsAgreeOnEveryByteCombination) {
  if (!processorHasSse2()) GTEST_SKIP() << "no SSE2 on this processor";
  const uint32_t width = 21846;  // 65538 bytes: every (source, blurred) pair
  std::vector<uint8_t> source(width * 3), blurred(width * 3), mask(width);
  std::vector<uint8_t> portable(width * 3), fast(width * 3);
  for (size_t i = 0; i < source.size(); i++) {
    source[i] = uint8_t(i);
    blurred[i] = uint8_t(i >> 8);
  }
  for (uint8_t region : {Fore, Back}) {
    for (unsigned s : {1u, 37u, 100u}) {
      for (unsigned m = 0; m < 256; m++) {
        SCOPED_TRACE(testing::Message()
                     << "region " << int(region) << " smoothing " << s << " mask " << m);
        for (uint32_t x = 0; x < width; x++) mask[x] = uint8_t(m + x * 7);
        blendRowPortable({source.data(), blurred.data(), mask.data(), portable.data(), width}, s,
                         region);
        blendRowSse2({source.data(), blurred.data(), mask.data(), fast.data(), width}, s, region);
        ASSERT_EQ(fast, portable);
      }
    }
  }
  // The portable form itself is the formula as written.
  for (size_t i = 0; i < portable.size(); i++) {
    ASSERT_EQ(portable[i], referenceBlend(Back, 100, mask[i / 3], source[i], blurred[i])) << i;
  }
}

// The fast blur against the portable one on rows of random bytes, of all 255
// (the largest sum, 3570) and of runs of 0 and 255, over row lengths that
// leave every remainder of the sixteen-byte steps.
TEST(RegionSmoothing, BothBlurFormsAgree) {
  if (!processorHasSse2()) GTEST_SKIP() << "no SSE2 on this processor";
  uint32_t state = 7;
  auto next = [&state] { return uint8_t((state = state * 69069u + 1) >> 24); };
  for (int kind = 0; kind < 3; kind++) {
    for (size_t rowBytes = 6; rowBytes < 6 + 3 * 40; rowBytes += 3) {
      std::vector<uint8_t> rows[3];
      for (auto& row : rows) {
        row.resize(rowBytes);
        for (size_t i = 0; i < rowBytes; i++) {
          row[i] = kind == 0 ? next() : kind == 1 ? 255 : (i / 5) % 2 ? 255 : 0;
        }
      }
      std::vector<uint8_t> portable(rowBytes, 1), fast(rowBytes, 1);
      blurInteriorPortable({rows[0].data(), rows[1].data(), rows[2].data(), portable.data()}, 3,
                           rowBytes - 3);
      blurInteriorSse2({rows[0].data(), rows[1].data(), rows[2].data(), fast.data()}, 3,
                       rowBytes - 3);
      ASSERT_EQ(fast, portable) << "kind " << kind << ", " << rowBytes << " bytes";
      if (kind == 1 && rowBytes > 6) {
        ASSERT_EQ(fast[3], 255);
      }
    }
  }
}

// Rows and masks that end at an inaccessible page: a read past the last pixel
// or mask byte of an image one pixel wide or high faults.
TEST(RegionSmoothing, ThinImagesStayInsideTheirBuffers) {
  for (const Size& size : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{2, 2}, Size{2, 5}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const int32_t rowBytes = int32_t(size.width * 3);
    GuardedBuffer pixels(size_t(rowBytes) * size.height);
    GuardedBuffer mask(size_t(size.width) * size.height);
    for (size_t i = 0; i < size_t(rowBytes) * size.height; i++) pixels.get()[i] = uint8_t(i * 37);
    memset(mask.get(), 200, size_t(size.width) * size.height);
    for (uint8_t region : {Fore, Back}) {
      CompressionJob job(size.width, size.height, pixels.get(), rowBytes, mask.get(),
                         int32_t(size.width));
      job.setSmoothRegion(region);
      job.setSmoothing(80);
      EXPECT_NE(job.smoothedSource(), nullptr);
    }
  }
}

// A byte changed by hand in a cache shows whether the next request rebuilt it.
TEST(RegionSmoothing, OnlySmoothingAndRegionChangesRebuildTheBlend) {
  TestImage image = colourImage(20, 20, 11);
  addMask(image, 255);
  auto job = jobFor(image);
  job->setSmoothRegion(Fore);
  job->setSmoothing(10);
  uint8_t* smoothed = job->smoothedSource();
  uint8_t* blurred = job->blurredSource();
  const size_t at = 5 * image.rowBytes + 5 * 3;
  const uint8_t blended = smoothed[at];

  smoothed[at] ^= 0xFF;
  job->setQuality(90);
  job->setProgressive(1);
  EXPECT_EQ(job->smoothedSource(), smoothed);
  EXPECT_EQ(smoothed[at], uint8_t(blended ^ 0xFF));  // not rebuilt

  blurred[at] = 0;
  job->setSmoothing(20);
  EXPECT_EQ(job->smoothedSource(), smoothed);  // refilled in place
  EXPECT_EQ(job->blurredSource(), blurred);
  EXPECT_EQ(blurred[at], 0);  // the blur is built once per job
  EXPECT_EQ(smoothed[at], referenceBlend(Fore, 20, 255, image.pixels[at], 0));

  job->setSmoothRegion(Back);
  EXPECT_EQ(job->smoothedSource()[at], image.pixels[at]);  // Back with mask 255: the source
}

}  // namespace
