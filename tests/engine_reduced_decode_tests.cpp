// The panes' reduced file: decoded at 1/8 with the AC scans that the library's
// 1 × 1 inverse transform never reads left out, it must give the very pixels
// of plain libjpeg decoding the whole file at that scale; the claim that a
// progressive file and a sequential one of the same tables decode alike; the
// scan filter's refusals of what it cannot parse.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include <vector>

#include "engine/preview/ReducedImage.h"
#include "engine/preview/ScanSelection.h"
#include "helpers/GuardedBuffer.h"
#include "helpers/JpegEncode.h"
#include "helpers/TestImage.h"

namespace {

void throwOnError(j_common_ptr) { throw 1; }

// Plain libjpeg: the whole stream decoded as RGB at 1 / denominator, the
// library's defaults otherwise.
std::vector<uint8_t> plainScaledDecode(const std::vector<uint8_t>& stream, unsigned denominator,
                                       uint32_t* width, uint32_t* height) {
  jpeg_decompress_struct cinfo = {};
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = throwOnError;
  std::vector<uint8_t> pixels;
  try {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = denominator;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    pixels.resize(size_t(*width) * *height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * *width * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  } catch (int) {
    pixels.clear();
  }
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

std::vector<uint8_t> reducedPixels(const ReducedImage& image) {
  return std::vector<uint8_t>(image.row(0), image.row(0) + image.bytes());
}

struct StreamCase {
  const char* name;
  bool gray;
  bool fullResolutionFirst;
  uint32_t width, height;
  int quality;
};

const StreamCase streamCases[] = {
    {"colour 4:2:0, odd sides", false, false, 517, 389, 75},
    {"colour 4:4:4", false, true, 400, 264, 90},
    {"gray", true, false, 333, 250, 60},
    {"colour 4:2:0, one MCU row", false, false, 811, 13, 30},
};

std::vector<uint8_t> encoded(const StreamCase& c, bool progressive) {
  const TestImage image =
      c.gray ? grayImage(c.width, c.height, 7) : colourImage(c.width, c.height, 7);
  const PlainImage plain = {image.pixels.data(), image.width, image.height, image.rowBytes, 3};
  return encodeJpeg(plain, {c.quality, 0, c.fullResolutionFirst, progressive, true});
}

}  // namespace

// The ground the shortcut stands on: the same tables give the same
// coefficients, whatever the scans, so both files decode to the same bytes.
TEST(ReducedDecode, ProgressiveAndSequentialTwinsDecodeAlikeAtEveryScale) {
  for (const StreamCase& c : streamCases) {
    const std::vector<uint8_t> progressive = encoded(c, true), sequential = encoded(c, false);
    for (unsigned denominator : {1u, 2u, 4u, 8u}) {
      uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
      const std::vector<uint8_t> a = plainScaledDecode(progressive, denominator, &w1, &h1);
      const std::vector<uint8_t> b = plainScaledDecode(sequential, denominator, &w2, &h2);
      ASSERT_FALSE(a.empty()) << c.name;
      EXPECT_TRUE(a == b) << c.name << " at 1/" << denominator;
    }
  }
}

// At the target of exactly 1/8 the smooth reduction copies, so the pane's
// pixels must be plain libjpeg's scaled decoding of the whole file, byte for
// byte; at 1/4 nothing is left out and the same holds.
TEST(ReducedDecode, ProgressiveFileAtOneEighthEqualsPlainDecodeOfWholeFile) {
  for (const StreamCase& c : streamCases) {
    const std::vector<uint8_t> file = encoded(c, true);
    for (unsigned denominator : {4u, 8u}) {
      uint32_t width = 0, height = 0;
      const std::vector<uint8_t> plain = plainScaledDecode(file, denominator, &width, &height);
      ASSERT_FALSE(plain.empty()) << c.name;
      ReducedImage reduced;
      decodeReduced(file.data(), file.size(), width, height, reduced);
      ASSERT_EQ(reduced.width(), width) << c.name;
      EXPECT_TRUE(reducedPixels(reduced) == plain) << c.name << " at 1/" << denominator;
    }
  }
}

// Below 1/8 (a Fit smaller than the image's eighth) the progressive file and
// its sequential twin, decoded whole, still give the pane the same picture.
TEST(ReducedDecode, ProgressiveFitEqualsSequentialTwinFit) {
  for (const StreamCase& c : streamCases) {
    const std::vector<uint8_t> progressive = encoded(c, true), sequential = encoded(c, false);
    const uint32_t width = c.width / 11 + 1, height = c.height / 11 + 1;
    ReducedImage a, b;
    decodeReduced(progressive.data(), progressive.size(), width, height, a);
    decodeReduced(sequential.data(), sequential.size(), width, height, b);
    EXPECT_TRUE(reducedPixels(a) == reducedPixels(b)) << c.name;
  }
}

// The filter really leaves the luma's AC scans out (most of the file), keeps
// the chroma's, and the result is a stream the library decodes without a
// warning.
TEST(ReducedDecode, FilterLeavesOutOnlyTheNamedComponentsAcScans) {
  const std::vector<uint8_t> file = encoded(streamCases[0], true);
  const int luma[] = {1}, all[] = {1, 2, 3};
  std::vector<uint8_t> lumaLess, dcOnly;
  ASSERT_TRUE(withoutAcScansOf(file.data(), file.size(), luma, 1, lumaLess));
  ASSERT_TRUE(withoutAcScansOf(file.data(), file.size(), all, 3, dcOnly));
  EXPECT_LT(lumaLess.size(), file.size() * 2 / 3);
  EXPECT_LT(dcOnly.size(), lumaLess.size());
  EXPECT_EQ(lumaLess[lumaLess.size() - 1], 0xD9);
  uint32_t width = 0, height = 0;
  EXPECT_FALSE(plainScaledDecode(dcOnly, 8, &width, &height).empty());
}

// A sequential stream, anything cut short before its end and bytes that are
// no stream are refused (the caller then decodes the whole file); no read
// strays past the end.
TEST(ReducedDecode, FilterRefusesSequentialCutAndForeignStreams) {
  const std::vector<uint8_t> progressive = encoded(streamCases[0], true);
  const std::vector<uint8_t> sequential = encoded(streamCases[0], false);
  const int luma[] = {1};
  std::vector<uint8_t> out;
  EXPECT_FALSE(withoutAcScansOf(sequential.data(), sequential.size(), luma, 1, out));
  for (size_t length = 0; length + 1 < progressive.size(); length += length < 700 ? 1 : 997) {
    GuardedBuffer cut(length);
    memcpy(cut.get(), progressive.data(), length);
    EXPECT_FALSE(withoutAcScansOf(cut.get(), length, luma, 1, out)) << length;
  }
  const uint8_t foreign[] = {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x01, 0xFF, 0xD9};
  EXPECT_FALSE(withoutAcScansOf(foreign, sizeof foreign, luma, 1, out));
  const uint8_t noMarkers[] = {'P', '6', '\n', '1'};
  EXPECT_FALSE(withoutAcScansOf(noMarkers, sizeof noMarkers, luma, 1, out));
}
