// Files written with the smaller file on, read back with plain libjpeg: they
// decode, a sequential one is baseline (SOF0) and a progressive one SOF2, and
// none is larger than plain libjpeg's file of the same tables, sampling and
// smoothing (plain rounding, optimised codes), while its pixels stay close to
// that file's. Over a photograph, its gray copy, odd sizes and qualities from
// the lowest to the highest.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/codec/TunedTables.h"
#include "engine/reading/JpegDecoder.h"
#include "helpers/JobSave.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "helpers/SettingsCases.h"
#include "helpers/TestImage.h"
#include "host/Netpbm.h"

namespace {

// The test photograph is the decode of a JPEG file: cut off a few rows and
// columns, so that its blocks are not the ones it was coded in.
TestImage photograph(bool gray) {
  Document photo;
  std::string error;
  EXPECT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  constexpr int32_t left = 3, top = 5;
  TestImage image;
  image.width = uint32_t(photo.width() - left);
  image.height = uint32_t(photo.height() - top);
  image.rowBytes = int32_t(image.width * 3 + 5);
  image.pixels.resize(size_t(image.rowBytes) * image.height);
  for (uint32_t y = 0; y < image.height; y++) {
    for (uint32_t x = 0; x < image.width; x++) {
      const uint8_t* pixel = photo.pixel(int32_t(x) + left, int32_t(y) + top);
      const uint8_t luma = uint8_t((299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) / 1000);
      for (int c = 0; c < 3; c++) image.pixel(x, y)[c] = gray ? luma : pixel[c];
    }
  }
  return image;
}

// The marker codes of a stream up to its first scan.
std::vector<int> markersBeforeScan(const std::vector<uint8_t>& file) {
  std::vector<int> markers;
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const int code = file[at + 1];
    markers.push_back(code);
    if (code == 0xDA) break;
    at += 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
  }
  return markers;
}

bool has(const std::vector<int>& markers, int code) {
  for (int marker : markers)
    if (marker == code) return true;
  return false;
}

double psnr(const TestImage& image, const DecodedJpeg& decoded) {
  double sum = 0;
  size_t count = 0;
  for (uint32_t y = 0; y < image.height; y++) {
    for (uint32_t x = 0; x < image.width; x++) {
      const uint8_t* source = const_cast<TestImage&>(image).pixel(x, y);
      for (int c = 0; c < decoded.pixelBytes; c++) {
        const double difference =
            double(source[c]) -
            decoded.pixels[(size_t(y) * image.width + x) * decoded.pixelBytes + c];
        sum += difference * difference;
        count++;
      }
    }
  }
  return sum == 0 ? 99 : 10 * log10(255.0 * 255.0 * double(count) / sum);
}

// The image as plain libjpeg takes it: gray rows for a gray image.
std::vector<uint8_t> plainPixels(const TestImage& image, bool gray) {
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < image.height; y++) {
    const uint8_t* row = image.pixels.data() + size_t(y) * image.rowBytes;
    for (uint32_t x = 0; x < image.width; x++) {
      if (gray) {
        rows.push_back(row[x * 3]);
      } else {
        rows.insert(rows.end(), row + x * 3, row + x * 3 + 3);
      }
    }
  }
  return rows;
}

TEST(SmallerFile, DecodesStaysBaselineAndIsNeverLargerThanPlainRounding) {
  const struct Case {
    const char* name;
    TestImage image;
    bool gray;
  } images[] = {
      {"photograph", photograph(false), false},     {"gray photograph", photograph(true), true},
      {"17x33", colourImage(17, 33, 5), false},     {"1x1", colourImage(1, 1, 2), false},
      {"gray 250x97", grayImage(250, 97, 3), true},
  };
  for (const Case& c : images) {
    TestImage image = c.image;
    const std::vector<uint8_t> rows = plainPixels(image, c.gray);
    const PlainImage plain = {rows.data(), image.width, image.height,
                              int32_t(image.width * (c.gray ? 1 : 3)), c.gray ? 1 : 3};
    for (uint8_t quality : {0, 5, 30, 50, 75, 90, 100}) {
      for (uint8_t progressive : {0, 1}) {
        for (uint8_t better : {0, 1}) {
          for (uint8_t smoothing : {0, 20}) {
            SCOPED_TRACE(testing::Message() << c.name << " quality " << int(quality)
                                            << " progressive " << int(progressive) << " better "
                                            << int(better) << " smoothing " << int(smoothing));
            CompressionSettings settings = settingsWith(quality, smoothing, better, 1, progressive);
            settings.smallerFile = 1;
            const std::vector<uint8_t> ours = jobSavedFile(image, settings);
            DecodedJpeg decoded;
            ASSERT_TRUE(decodeJpeg(ours.data(), ours.size(), &decoded)) << decoded.error;
            ASSERT_EQ(decoded.width, image.width);
            ASSERT_EQ(decoded.height, image.height);
            EXPECT_EQ(decoded.components, c.gray ? 1 : 3);
            EXPECT_EQ(decoded.progressive, progressive != 0);
            const std::vector<int> markers = markersBeforeScan(ours);
            EXPECT_EQ(has(markers, 0xC0), progressive == 0);
            EXPECT_EQ(has(markers, 0xC2), progressive != 0);
            if (!c.gray) {
              EXPECT_EQ(decoded.hSampling[0], better ? 1 : 2);
            }

            uint16_t luma[64], chroma[64];
            tunedQuantTables(quality, luma, chroma);
            const LibraryParameters parameters = {quality, smoothing, better != 0, progressive != 0,
                                                  true};
            const std::vector<uint8_t> reference =
                encodeJpegWithTables(plain, parameters, luma, chroma);
            ASSERT_FALSE(reference.empty());
            EXPECT_LE(ours.size(), reference.size());
            DecodedJpeg plainDecoded;
            ASSERT_TRUE(decodeJpeg(reference.data(), reference.size(), &plainDecoded));
            // Rate-distortion choices cost some error for the bytes they save.
            EXPECT_GT(psnr(image, decoded), psnr(image, plainDecoded) - 2.0);
          }
        }
      }
    }
  }
}

// What the reader learns of a file of the smaller file's tables: its quality,
// exactly, and that it was a smaller file; a standard file of the same
// quality reads as standard. Where both kinds of tables are the same at a
// quality, there is nothing to tell apart.
TEST(SmallerFile, ReadsBackAsSmallerFileAtItsQuality) {
  TestImage image = photograph(false);
  int compared = 0;
  for (uint8_t quality : {1, 20, 60, 95}) {
    SCOPED_TRACE(testing::Message() << "quality " << int(quality));
    uint16_t luma[64], chroma[64];
    tunedQuantTables(quality, luma, chroma);
    CompressionSettings standard = settingsWith(quality);
    CompressionSettings smaller = standard;
    smaller.smallerFile = 1;
    const std::vector<uint8_t> standardFile = jobSavedFile(image, standard);
    const std::vector<uint8_t> smallerFile = jobSavedFile(image, smaller);
    if (std::vector<uint8_t>(standardFile.begin(), standardFile.begin() + 160) ==
        std::vector<uint8_t>(smallerFile.begin(), smallerFile.begin() + 160))
      continue;
    compared++;
    for (const std::vector<uint8_t>* file : {&standardFile, &smallerFile}) {
      ScratchFile scratch;
      FILE* out = fopen(scratch.path(), "wb");
      ASSERT_TRUE(out);
      fwrite(file->data(), 1, file->size(), out);
      fclose(out);
      FILE* in = fopen(scratch.path(), "rb");
      ASSERT_TRUE(in);
      const DecodedImage decoded = decodeJpegImage(in, 65535);
      fclose(in);
      free(decoded.pixels);
      free(decoded.metadata);
      EXPECT_EQ(decoded.quality.quality, quality);
      EXPECT_TRUE(decoded.quality.exact);
      EXPECT_EQ(decoded.quality.smallerFile, file == &smallerFile);
    }
  }
  if (compared == 0) GTEST_SKIP() << "the smaller file's tables are the standard ones";
}

// A job keeps one image's coefficients whichever way the switch was last
// set: the smaller file's transform, or the standard runs' arrays.
TEST(SmallerFile, AJobHoldsOneKindOfCoefficientsAtATime) {
  TestImage image = colourImage(160, 120, 4);
  CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes, nullptr, 0);
  CompressionSettings settings = settingsWith(60);
  for (uint8_t smaller : {1, 0, 1}) {
    settings.smallerFile = smaller;
    applySettings(job, settings);
    job.setMode(RunMeasure);
    job.run();
    EXPECT_GT(job.bytesWritten, 0u);
    EXPECT_EQ(job.tunedScratch.bytes() > 0, smaller == 1);
    EXPECT_EQ(job.coefficientStore.bytes() > 0, smaller == 0);
  }
}

}  // namespace
