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

#include "engine/codec/CodecErrors.h"
#include "engine/job/FinishedStream.h"
#include "engine/reading/JpegDecoder.h"
#include "engine/reading/ScanLimit.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/JpegMemoryCounter.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScanFlood.h"
#include "helpers/ScratchFile.h"
#include "helpers/Thrown.h"
#include "support/ErrorCodes.h"
#include "support/Fingerprint.h"

namespace {

constexpr uint32_t hostLargestSide = 32767;

// decodeJpegImage on the bytes, through a file as ReadStart gives it one; the
// code it throws, 0 when it decodes.
ErrorCode decodeBytes(const std::vector<uint8_t>& bytes, const ScratchFile& file,
                      DecodedImage* image) {
  EXPECT_TRUE(writeWholeFile(file.path(), bytes.data(), bytes.size()));
  FILE* stream = fopen(file.path(), "rb");
  EXPECT_NE(stream, nullptr);
  const ErrorCode code = codeThrownBy([&] { *image = decodeJpegImage(stream, hostLargestSide); });
  fclose(stream);
  return code;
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
    DecodedImage image;
    ASSERT_EQ(decodeBytes(c.bytes, file, &image), 0);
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

// What the decode notes for a later check without decoding: the count and
// print of every byte of the file, those the decoder never needed after the
// end of the image among them and the end it makes up for a file cut short
// not, and the print of the pixels as the host's RGB rows (gray expanded),
// imageFingerprint's of plain libjpeg's pixels.
TEST(JpegDecoder, PrintsTheBytesItReadAndThePixelsTheyGave) {
  const std::vector<uint8_t> whole = readWholeFile(testImage("testorig.jpg").c_str());
  ASSERT_FALSE(whole.empty());
  std::vector<uint8_t> trailing = whole;
  for (size_t i = 0; i < 150000; i++) trailing.push_back(uint8_t(i * 7));
  std::vector<uint8_t> gray(67 * 45);
  for (size_t i = 0; i < gray.size(); i++) gray[i] = uint8_t(i % 67 * 3 + i / 67);
  // Large enough to be printed beside the decode rather than by it.
  std::vector<uint8_t> large(1280 * 900 * 3);
  for (size_t i = 0; i < large.size(); i++) large[i] = uint8_t(i % 3840 / 7 + i / 3840 * 3 + i % 5);
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"colour", whole},
      {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
      {"bytes after the end of the image", trailing},
      {"gray", encodeJpeg(PlainImage{gray.data(), 67, 45, 67, 1},
                          LibraryParameters{80, 0, false, false, false})},
      {"large", encodeJpeg(PlainImage{large.data(), 1280, 900, 1280 * 3, 3},
                           LibraryParameters{80, 0, false, false, false})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile file;
    DecodedImage image;
    ASSERT_EQ(decodeBytes(c.bytes, file, &image), 0);
    free(image.pixels);
    free(image.metadata);
    EXPECT_TRUE(image.grayOrYCbCr);
    EXPECT_EQ(image.fileBytes, c.bytes.size());
    Fingerprint bytes;
    bytes.add(c.bytes.data(), c.bytes.size());
    bytes.endPiece();
    EXPECT_EQ(image.filePrint, bytes.value());
    DecodedJpeg plain;
    ASSERT_TRUE(decodeJpeg(c.bytes.data(), c.bytes.size(), &plain)) << plain.error;
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < plain.pixels.size(); i += size_t(plain.pixelBytes)) {
      for (int k = 0; k < 3; k++) rgb.push_back(plain.pixels[i + (plain.pixelBytes == 3 ? k : 0)]);
    }
    EXPECT_EQ(image.pixelPrint, imageFingerprint(rgb.data(), int32_t(plain.width * 3), plain.width,
                                                 plain.height, nullptr, 0));
  }
}

// Each scan is decoded over the whole image, however little of the file it
// takes: past the cap a file is refused as a codec error, and the library's
// memory is all back.
TEST(JpegDecoder, RefusesFilesOfMoreScansThanTheCap) {
  const struct Case {
    int scans;
    ErrorCode code;
  } cases[] = {
      {6, 0}, {largestScanCount, 0}, {largestScanCount + 1, errGeneric}, {5000, errGeneric}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scans);
    const std::vector<uint8_t> bytes = progressiveWithScans(c.scans);
    ASSERT_EQ(scanCount(bytes), c.scans);
    ScratchFile file;
    DecodedImage image;
    const size_t blocksBefore = jpegMemoryUse().blocks;
    EXPECT_EQ(decodeBytes(bytes, file, &image), c.code);
    EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
    if (c.code != 0) continue;
    EXPECT_TRUE(image.progressive);
    EXPECT_EQ(image.width, 16u);
    free(image.pixels);
  }
}

// A flood over a large frame is refused from its bytes before the library
// holds any of the image: decoding the first largestScanCount empty scans of
// a 4000 x 4000 frame took 0.7 s, and its coefficients 48 MB.
TEST(JpegDecoder, RefusesAFloodBeforeDecodingIt) {
  const std::vector<uint8_t> bytes = progressiveWithScans(2000, 4000, 4000);
  ScratchFile file;
  DecodedImage image;
  resetJpegPeak();
  const size_t bytesBefore = jpegMemoryUse().bytes;
  EXPECT_EQ(decodeBytes(bytes, file, &image), errGeneric);
  EXPECT_LT(jpegMemoryUse().peakBytes - bytesBefore, size_t(1) << 20);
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
