// The compression job's whole-image runs: what RunWrite writes, decoded again
// with plain libjpeg and compared with plain libjpeg's own compression of the
// same pixels; what RunMeasure counts; and how failures leave the job.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <jpeglib.h>

#include <memory>
#include <vector>

#include "api/Owners.h"
#include "engine/job/CompressionJob.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/JpegMemoryCounter.h"
#include "helpers/ScratchFile.h"
#include "helpers/SettingsCases.h"
#include "helpers/TestImage.h"
#include "helpers/Thrown.h"
#include "support/ErrorCodes.h"

namespace {

std::unique_ptr<CompressionJob> jobFor(TestImage& image) {
  return std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                          image.rowBytes, image.maskData(), image.maskRowBytes);
}

// One RunWrite into a scratch file through a handle opened for writing; the
// file's bytes afterwards.
std::vector<uint8_t> writeFile(CompressionJob& job) {
  ScratchFile file;
  OwnedHandle handle(file.open(GENERIC_WRITE));
  EXPECT_TRUE(handle.valid());
  job.setOutputFile(handle.get());
  job.setMode(RunWrite);
  job.run();
  handle.close();
  return readWholeFile(file.path());
}

uint32_t measure(CompressionJob& job) {
  job.setMode(RunMeasure);
  job.run();
  return job.bytesWritten;
}

DecodedJpeg decoded(const std::vector<uint8_t>& stream) {
  DecodedJpeg image;
  EXPECT_TRUE(decodeJpeg(stream.data(), stream.size(), &image)) << image.error;
  return image;
}

// Plain libjpeg on the same rows: RGB as they are, a gray image as its first
// channel, the way an application without the module would hand them over.
std::vector<uint8_t> plainCompression(const TestImage& image, const LibraryParameters& parameters,
                                      bool asGray) {
  if (!asGray) {
    return encodeJpeg({image.pixels.data(), image.width, image.height, image.rowBytes, 3},
                      parameters);
  }
  std::vector<uint8_t> gray(size_t(image.width) * image.height);
  for (uint32_t y = 0; y < image.height; y++) {
    for (uint32_t x = 0; x < image.width; x++) {
      gray[size_t(y) * image.width + x] = image.pixels[size_t(y) * image.rowBytes + x * 3];
    }
  }
  return encodeJpeg({gray.data(), image.width, image.height, int32_t(image.width), 1}, parameters);
}

// The mean absolute difference between a decoded RGB image and the source.
double meanError(const DecodedJpeg& decodedImage, const TestImage& source) {
  double total = 0;
  for (uint32_t y = 0; y < source.height; y++) {
    for (uint32_t x = 0; x < source.width * 3; x++) {
      total += abs(int(decodedImage.pixels[size_t(y) * source.width * 3 + x]) -
                   int(source.pixels[size_t(y) * source.rowBytes + x]));
    }
  }
  return total / (double(source.width) * source.height * 3);
}

// Each row states what its settings mean to the library: quality with the
// baseline tables, the smoothing factor, 1 × 1 sampling of the first component
// for betterImage (2 × 1 for 4:2:2), the simple progression, optimised Huffman
// codes.
struct SettingsCase {
  const char* name;
  CompressionSettings settings;
  LibraryParameters library;
  bool gray;
};

const SettingsCase settingsCases[] = {
    {"defaults", CompressionSettings(), {50, 10, false, false, true}, false},
    {"quality 5", settingsWith(5), {5, 0, false, false, true}, false},
    {"quality 100 smoothing 40", settingsWith(100, 40), {100, 40, false, false, true}, false},
    {"better image", settingsWith(75, 0, 1), {75, 0, true, false, true}, false},
    {"no huffman optimisation", settingsWith(75, 0, 0, 0), {75, 0, false, false, false}, false},
    {"progressive", settingsWith(60, 0, 0, 1, 1), {60, 0, false, true, true}, false},
    {"progressive unoptimised", settingsWith(60, 20, 1, 0, 1), {60, 20, true, true, false}, false},
    {"gray", settingsWith(80, 10), {80, 10, false, false, true}, true},
    {"gray progressive better", settingsWith(30, 0, 1, 1, 1), {30, 0, true, true, true}, true},
    {"4:2:2", at422(settingsWith(75)), {75, 0, false, false, true, true}, false},
    {"4:2:2 progressive unoptimised smoothed",
     at422(settingsWith(60, 20, 0, 0, 1)),
     {60, 20, false, true, false, true},
     false},
    {"gray 4:2:2", at422(settingsWith(80, 10)), {80, 10, false, false, true, true}, true},
};

TEST(CompressionJobWrite, WritesWhatPlainLibjpegWritesForTheSameSettings) {
  for (const SettingsCase& c : settingsCases) {
    SCOPED_TRACE(c.name);
    TestImage image = c.gray ? grayImage(93, 61) : colourImage(93, 61);
    auto job = jobFor(image);
    applySettings(*job, c.settings);
    EXPECT_EQ(writeFile(*job), plainCompression(image, c.library, c.gray));
    EXPECT_EQ(job->bytesWritten, 0u);  // only the counting destination counts
  }
}

TEST(CompressionJobWrite, GrayImageIsOneComponentAndOneGreenByteMakesItColour) {
  TestImage image = grayImage(70, 33);
  DecodedJpeg gray = decoded(writeFile(*jobFor(image)));
  EXPECT_EQ(gray.components, 1);
  EXPECT_EQ(gray.colorSpace, JCS_GRAYSCALE);

  image.pixel(69, 32)[1] ^= 1;
  DecodedJpeg colour = decoded(writeFile(*jobFor(image)));
  EXPECT_EQ(colour.components, 3);
  EXPECT_EQ(colour.colorSpace, JCS_YCbCr);
}

TEST(CompressionJobWrite, FrameFollowsBetterImageAndProgressive) {
  struct Case {
    bool gray;
    uint8_t betterImage;
    uint8_t progressive;
    std::vector<int> lumaSampling;  // horizontal and vertical factor of the first component
  };
  const Case cases[] = {
      {false, 0, 0, {2, 2}}, {false, 1, 0, {1, 1}}, {false, 0, 1, {2, 2}},
      {false, 1, 1, {1, 1}}, {true, 0, 0, {1, 1}},  {true, 1, 1, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gray " << c.gray << " better " << int(c.betterImage)
                                    << " progressive " << int(c.progressive));
    TestImage image = c.gray ? grayImage(40, 40) : colourImage(40, 40);
    auto job = jobFor(image);
    applySettings(*job, settingsWith(70, 0, c.betterImage, 1, c.progressive));
    DecodedJpeg frame = decoded(writeFile(*job));
    ASSERT_EQ(frame.components, c.gray ? 1 : 3);
    EXPECT_EQ(frame.hSampling[0], c.lumaSampling[0]);
    EXPECT_EQ(frame.vSampling[0], c.lumaSampling[1]);
    for (int i = 1; i < frame.components; i++) {
      EXPECT_EQ(frame.hSampling[i], 1);
      EXPECT_EQ(frame.vSampling[i], 1);
    }
    EXPECT_EQ(frame.progressive, c.progressive != 0);
  }
}

TEST(CompressionJobWrite, OptimisedHuffmanIsSmallerWithTheSamePixels) {
  TestImage image = colourImage(120, 80);
  auto job = jobFor(image);
  applySettings(*job, settingsWith(75, 0, 0, 0));
  const std::vector<uint8_t> plain = writeFile(*job);
  applySettings(*job, settingsWith(75, 0, 0, 1));
  const std::vector<uint8_t> optimised = writeFile(*job);
  EXPECT_LT(optimised.size(), plain.size());
  EXPECT_EQ(decoded(optimised).pixels, decoded(plain).pixels);
}

// Full-resolution colour, so that at the top quality only rounding remains.
TEST(CompressionJobWrite, HigherQualityIsLargerAndCloser) {
  TestImage image = colourImage(96, 64);
  auto job = jobFor(image);
  size_t lastSize = 0;
  double lastError = 1e9;
  for (uint8_t quality : {10, 50, 90, 100}) {
    SCOPED_TRACE(int(quality));
    applySettings(*job, settingsWith(quality, 0, 1));
    const std::vector<uint8_t> stream = writeFile(*job);
    const double error = meanError(decoded(stream), image);
    EXPECT_GT(stream.size(), lastSize);
    EXPECT_LT(error, lastError);
    lastSize = stream.size();
    lastError = error;
  }
  EXPECT_LT(lastError, 1.0);
}

// With Fore or Back the library's smoothing is off: where the mask leaves the
// image unsmoothed, the file is the one that smoothing 0 gives over Both.
TEST(CompressionJobWrite, RegionSmoothingTurnsTheLibrarySmoothingOff) {
  struct Case {
    uint8_t region;
    uint8_t maskValue;  // the mask value that keeps the region's pixels as they are
  };
  for (const Case& c : {Case{Fore, 0}, Case{Back, 255}}) {
    SCOPED_TRACE(int(c.region));
    TestImage image = colourImage(64, 48);
    addMask(image, c.maskValue);
    auto job = jobFor(image);
    applySettings(*job, settingsWith(80, 0));
    const std::vector<uint8_t> unsmoothed = writeFile(*job);
    applySettings(*job, settingsWith(80, 60));
    const std::vector<uint8_t> librarySmoothed = writeFile(*job);
    applySettings(*job, settingsWith(80, 60, 0, 1, 0, c.region));
    const std::vector<uint8_t> regionSmoothed = writeFile(*job);
    EXPECT_EQ(regionSmoothed, unsmoothed);
    EXPECT_NE(decoded(regionSmoothed).pixels, decoded(librarySmoothed).pixels);
  }
}

// Where the mask asks for full smoothing, the file is plain libjpeg's
// compression of the blurred copy with the library's smoothing off.
TEST(CompressionJobWrite, RegionSmoothingCompressesTheSmoothedRows) {
  TestImage image = colourImage(50, 30);
  addMask(image, 255);
  auto job = jobFor(image);
  applySettings(*job, settingsWith(85, 100, 0, 1, 0, Fore));
  const std::vector<uint8_t> written = writeFile(*job);
  const uint8_t* blurred = job->blurredSource();
  EXPECT_EQ(written, encodeJpeg({blurred, image.width, image.height, image.rowBytes, 3},
                                {85, 0, false, false, true}));
}

TEST(CompressionJobMeasure, CountsTheBytesThatWriteWrites) {
  for (const SettingsCase& c : settingsCases) {
    SCOPED_TRACE(c.name);
    TestImage image = c.gray ? grayImage(150, 97, 7) : colourImage(150, 97, 7);
    addMaskRamp(image);
    auto job = jobFor(image);
    applySettings(*job, c.settings);
    const size_t written = writeFile(*job).size();
    EXPECT_EQ(measure(*job), written);
    // Measuring again starts from 0.
    EXPECT_EQ(measure(*job), written);
  }
  TestImage image = colourImage(150, 97, 7);
  addMaskRamp(image);
  auto job = jobFor(image);
  applySettings(*job, settingsWith(40, 70, 0, 1, 0, Back));
  EXPECT_EQ(measure(*job), writeFile(*job).size());
}

// A stream of exactly k × 4096 bytes: the last block is counted when it fills
// and the end adds nothing. Plain libjpeg finds such an image among seeded
// noise images; the module must then count and write exactly that many bytes.
TEST(CompressionJobMeasure, CountsStreamsOfWholeBlocksExactly) {
  const uint32_t width = 120;
  const uint32_t height = 90;
  for (uint32_t seed = 1; seed < 40000; seed++) {
    TestImage image = colourImage(width, height, seed);
    const uint8_t quality = uint8_t(40 + seed % 50);
    const CompressionSettings settings = settingsWith(quality, 0, 0, 0);
    const size_t size = plainCompression(image, {quality, 0, false, false, false}, false).size();
    if (size % 4096 != 0) continue;
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << size << " bytes");
    auto job = jobFor(image);
    applySettings(*job, settings);
    EXPECT_EQ(measure(*job), size);
    EXPECT_EQ(writeFile(*job).size(), size);
    return;
  }
  FAIL() << "no stream of whole blocks found";
}

TEST(CompressionJobRun, DoesNothingInTheIdleMode) {
  TestImage image = colourImage(32, 32);
  auto job = jobFor(image);
  job->setMode(RunIdle);
  job->bytesWritten = 1234;
  job->run();
  EXPECT_EQ(job->bytesWritten, 1234u);
  EXPECT_EQ(job->running, 0);
}

// After a failed run the job is idle again, every block of the codec object
// is back, and the next run works.
void expectCleanFailure(CompressionJob& job, ErrorCode expected, size_t blocksBefore) {
  EXPECT_EQ(codeThrownBy([&] { job.run(); }), expected);
  EXPECT_EQ(job.running, 0);
  EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
}

TEST(CompressionJobWrite, UnwritableHandleIsAnIoErrorAndLeavesNothingBehind) {
  // Small enough to end in the last partial block; large enough to fail on the
  // first full block.
  for (uint32_t side : {16u, 400u}) {
    SCOPED_TRACE(side);
    TestImage image = colourImage(side, side);
    auto job = jobFor(image);
    applySettings(*job, settingsWith(90));
    ScratchFile file;
    OwnedHandle readOnly(file.open(GENERIC_READ));
    ASSERT_TRUE(readOnly.valid());
    job->setOutputFile(readOnly.get());
    job->setMode(RunWrite);
    expectCleanFailure(*job, errIO, jpegMemoryUse().blocks);
    EXPECT_EQ(GetFileSize(readOnly.get(), nullptr), 0u);
    EXPECT_FALSE(writeFile(*job).empty());
  }
}

// A pipe without waiting takes fewer bytes than offered and still reports
// success: the short write alone must fail the run.
TEST(CompressionJobWrite, ShortWriteIsAnIoError) {
  const char* pipeName = "\\\\.\\pipe\\kestrel-short-write";
  OwnedHandle server(CreateNamedPipeA(pipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                      1, 1024, 1024, 0, nullptr));
  ASSERT_TRUE(server.valid());
  OwnedHandle client(CreateFileA(pipeName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(client.valid());
  ConnectNamedPipe(server.get(), nullptr);

  TestImage image = colourImage(300, 200);
  auto job = jobFor(image);
  applySettings(*job, settingsWith(95));
  job->setOutputFile(server.get());
  job->setMode(RunWrite);
  expectCleanFailure(*job, errIO, jpegMemoryUse().blocks);
}

TEST(CompressionJobRun, CodecErrorLeavesNothingBehind) {
  struct Case {
    uint32_t width;
    uint32_t height;
  };
  // Wider than a JPEG frame can be; no rows at all.
  for (const Case& c : {Case{70000, 1}, Case{0, 0}, Case{5, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TestImage image = colourImage(c.width, c.height);
    auto job = jobFor(image);
    for (RunMode mode : {RunMeasure, RunWrite}) {
      ScratchFile file;
      OwnedHandle handle(file.open(GENERIC_WRITE));
      job->setOutputFile(handle.get());
      job->setMode(mode);
      expectCleanFailure(*job, errGeneric, jpegMemoryUse().blocks);
    }
  }
}

TEST(CompressionJobRun, RowsShorterThanTheImageAreRefused) {
  TestImage image = colourImage(20, 10);
  CompressionJob job(image.width, image.height, image.pixels.data(), 59, nullptr, 0);
  job.setMode(RunMeasure);
  EXPECT_EQ(codeThrownBy([&] { job.run(); }), errParameter);
  EXPECT_EQ(job.running, 0);
}

// The largest document the host can hand over has a raw size that fits 32 bits;
// one beyond it reports the largest size instead of a wrapped one, and its
// smoothing buffers are refused rather than allocated too small.
TEST(CompressionJobRun, HugeImageSizesNeverWrap) {
  uint8_t pixels[3] = {1, 2, 3};  // not gray: the constructor's scan stops here
  uint8_t mask[1] = {0};
  CompressionJob largest(32767, 32767, pixels, 32767 * 3, mask, 32767);
  EXPECT_EQ(largest.rawSize, 32767u * 32767u * 3u);

  CompressionJob huge(40000, 40000, pixels, 120000, mask, 40000);
  EXPECT_EQ(huge.rawSize, UINT32_MAX);
  EXPECT_EQ(codeThrownBy([&] { huge.blurredSource(); }), errNoMemory);
  huge.setSmoothRegion(Fore);
  huge.setMode(RunMeasure);
  EXPECT_EQ(codeThrownBy([&] { huge.run(); }), errNoMemory);
  EXPECT_FALSE(huge.blurred);
  EXPECT_FALSE(huge.smoothed);
}

}  // namespace
