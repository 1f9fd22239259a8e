// The engine's decoder on its own, in this process: the damage it counts while
// it opens what it can, and the row loop that other decompressions share,
// compared with a plain libjpeg decode of the same bytes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include <string>
#include <vector>

#include "engine/CodecErrors.h"
#include "engine/JpegDecoder.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "helpers/Thrown.h"
#include "support/ErrorCodes.h"

namespace {

constexpr uint32_t hostLargestSide = 32767;

// decodeJpegImage on the bytes, through a file as ReadStart gives it one.
DecodedImage decodeBytes(const std::vector<uint8_t>& bytes, const ScratchFile& file) {
  EXPECT_TRUE(writeWholeFile(file.path(), bytes.data(), bytes.size()));
  FILE* stream = fopen(file.path(), "rb");
  EXPECT_NE(stream, nullptr);
  DecodedImage image;
  const ErrorCode code = codeThrownBy([&] { image = decodeJpegImage(stream, hostLargestSide); });
  fclose(stream);
  EXPECT_EQ(code, 0);
  return image;
}

TEST(JpegDecoder, CountsTheDamageItWorksAround) {
  const std::vector<uint8_t> whole = readWholeFile(testImage("testorig.jpg").c_str());
  ASSERT_FALSE(whole.empty());
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool damaged;
  } cases[] = {
      {"whole file", whole, false},
      {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile file;
    const DecodedImage image = decodeBytes(c.bytes, file);
    ASSERT_NE(image.pixels, nullptr);
    if (c.damaged) {
      EXPECT_GT(image.warnings, 0);
    } else {
      EXPECT_EQ(image.warnings, 0);
    }
    DecodedJpeg plain;
    ASSERT_TRUE(decodeJpeg(c.bytes.data(), c.bytes.size(), &plain)) << plain.error;
    ASSERT_EQ(image.rowBytes * image.height, plain.pixels.size());
    EXPECT_EQ(memcmp(image.pixels, plain.pixels.data(), plain.pixels.size()), 0);
    free(image.pixels);
  }
}

// The rows go exactly where base and stride put them, and nothing between
// them is touched: a caller may decode into rows with room to spare.
TEST(JpegDecoder, ReadScanlinesFillsRowsAtTheirStride) {
  const std::vector<uint8_t> bytes = readWholeFile(testImage("testimgint.jpg").c_str());
  DecodedJpeg plain;
  ASSERT_TRUE(decodeJpeg(bytes.data(), bytes.size(), &plain)) << plain.error;
  const size_t rowLength = size_t(plain.width) * plain.pixelBytes;
  const size_t stride = rowLength + 7;
  std::vector<uint8_t> rows(stride * plain.height, 0xA5);

  Decompressor codec;
  jpeg_create_decompress(codec.get());
  jpeg_mem_src(codec.get(), bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(codec.get(), TRUE);
  jpeg_start_decompress(codec.get());
  readScanlines(codec.get(), rows.data(), stride);
  EXPECT_EQ(codec->output_scanline, codec->output_height);
  jpeg_finish_decompress(codec.get());

  for (uint32_t y = 0; y < plain.height; y++) {
    SCOPED_TRACE(y);
    const uint8_t* row = rows.data() + y * stride;
    ASSERT_EQ(memcmp(row, plain.pixels.data() + y * rowLength, rowLength), 0);
    for (size_t i = rowLength; i < stride; i++) ASSERT_EQ(row[i], 0xA5);
  }
}

}  // namespace
