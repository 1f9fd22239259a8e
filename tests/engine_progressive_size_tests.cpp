// The progressive size from coefficients, its scans coded on several threads:
// equal to the size of the module's own progressive save for a table of
// shapes, samplings, qualities and metadata, with one thread and with four;
// coefficients that do not fit the settings refused; and a size abandoned
// while its threads code returns with none of them left.
#include <gtest/gtest.h>
#include <process.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "api/MetadataRecord.h"
#include "api/Owners.h"
#include "engine/job/CompressionJob.h"
#include "engine/metadata/MetadataBlocks.h"
#include "engine/progressive/ProgressiveSize.h"
#include "engine/progressive/ScanStart.h"
#include "engine/progressive/StreamCoefficients.h"
#include "engine/sizing/ProgressiveSizeRun.h"
#include "engine/tuned/ScanScripts.h"
#include "helpers/FileBytes.h"
#include "helpers/JobSave.h"
#include "helpers/ScratchFile.h"
#include "helpers/TestImage.h"

namespace {

CompressionSettings settingsOf(uint8_t quality, uint8_t betterImage, uint8_t progressive) {
  CompressionSettings settings;
  settings.quality = quality;
  settings.smoothing = 0;
  settings.betterImage = betterImage;
  settings.optimizeHuffman = 1;
  settings.progressive = progressive;
  return settings;
}

ImageShape shapeOf(TestImage& image) {
  CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes, nullptr, 0);
  return {image.width, image.height, job.gray != 0};
}

struct MetadataFixture {
  std::vector<uint8_t> exif = std::vector<uint8_t>(300, 0x5A);
  std::vector<uint8_t> profile = std::vector<uint8_t>(70000);
  MetadataRecordBuilder record;
  MetadataFixture() {
    memcpy(exif.data(), "Exif\0\0", 6);
    for (size_t i = 0; i < profile.size(); i++) profile[i] = uint8_t(i * 31 + 7);
    record.append(MetadataExif, exif.data(), exif.size());
    record.append(MetadataIcc, profile.data(), profile.size());
  }
  MetadataToWrite toWrite() const { return {record.bytes(), record.size(), MetadataChoice()}; }
};

TEST(ProgressiveSize, EqualsTheProgressiveSaveWithOneThreadAndWithFour) {
  const struct Shape { uint32_t width, height; } shapes[] = {{1, 1}, {7, 9}, {17, 33}, {960, 250}};
  const MetadataFixture metadata;
  const volatile LONG notAbandoned = 0;
  int turn = 0;
  for (const Shape& shape : shapes) {
    for (int kind = 0; kind < 3; kind++) {  // gray, 4:2:0, 4:4:4 (Better Image)
      TestImage image = kind == 0 ? grayImage(shape.width, shape.height, 3)
                                  : colourImage(shape.width, shape.height, 5);
      const ImageShape imageShape = shapeOf(image);
      ASSERT_EQ(imageShape.gray, kind == 0);
      for (uint8_t quality : {0, 50, 75, 100}) {
        SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << " kind " << kind
                                        << " quality " << int(quality));
        // Every other case with an EXIF block and a profile of two chunks;
        // every third case's coefficients from a baseline file of standard
        // codes, whose blocks are the same.
        const MetadataToWrite written = turn % 2 ? metadata.toWrite() : MetadataToWrite();
        CompressionSettings source = settingsOf(quality, kind == 2, 0);
        source.optimizeHuffman = turn++ % 3 ? 1 : 0;
        const std::vector<uint8_t> baseline = jobSavedFile(image, source, written);
        const std::vector<uint8_t> progressive =
            jobSavedFile(image, settingsOf(quality, kind == 2, 1), written);
        ASSERT_FALSE(baseline.empty());
        ASSERT_FALSE(progressive.empty());
        const StreamCoefficients coefficients(baseline.data(), baseline.size());
        for (unsigned threads : {1u, 4u}) {
          SCOPED_TRACE(threads);
          EXPECT_EQ(progressiveFileSize(coefficients.planes(), imageShape, source, written, threads,
                                        &notAbandoned),
                    progressive.size());
        }
        // The smaller file's candidates sized at once, the scans they share
        // coded once: each the size of its own script coded whole.
        const CompressionSettings progressiveSettings = settingsOf(quality, kind == 2, 1);
        const int count = scanScriptCount(coefficients.planes().count);
        std::vector<ScanScript> candidates;
        std::vector<ScriptToSize> scripts;
        for (int i = 0; i < count; i++)
          candidates.push_back(scanScript(coefficients.planes().count, i));
        for (const ScanScript& script : candidates) scripts.push_back({script.scans, script.count});
        std::vector<uint32_t> sizes(size_t(count), 0);
        progressiveFileSizes(coefficients.planes(), imageShape, progressiveSettings, written,
                             scripts.data(), count, 4, &notAbandoned, sizes.data());
        for (int i = 0; i < count; i++) {
          EXPECT_EQ(sizes[i], progressiveFileSize(coefficients.planes(), imageShape,
                                                  progressiveSettings, written, scripts[i].scans,
                                                  scripts[i].count, 1, &notAbandoned))
              << "script " << i;
        }
      }
    }
  }
  EXPECT_EQ(progressiveSizeThreads(), 0);
}

// Coefficients sampled 4:4:4 are not those of a 4:2:0 save, nor a gray
// image's those of a colour one: refused, whatever the threads.
TEST(ProgressiveSize, RefusesCoefficientsOfAnotherFrame) {
  TestImage colour = colourImage(64, 48, 2);
  TestImage gray = grayImage(64, 48, 2);
  const std::vector<uint8_t> fullColour = jobSavedFile(colour, settingsOf(75, 1, 0), {});
  const std::vector<uint8_t> grayStream = jobSavedFile(gray, settingsOf(75, 0, 0), {});
  const StreamCoefficients fullPlanes(fullColour.data(), fullColour.size());
  const StreamCoefficients grayPlanes(grayStream.data(), grayStream.size());
  const volatile LONG notAbandoned = 0;
  const ImageShape colourShape = {64, 48, false};
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    for (const StreamCoefficients* planes : {&fullPlanes, &grayPlanes}) {
      try {
        progressiveFileSize(planes->planes(), colourShape, settingsOf(75, 0, 0), {}, threads,
                            &notAbandoned);
        ADD_FAILURE() << "no error";
      } catch (ErrorCode code) {
        EXPECT_EQ(code, errParameter);
      }
    }
    EXPECT_EQ(progressiveSizeThreads(), 0);
  }
}

// A stream cut short is no image's coefficients: refused, as a damaged one.
TEST(ProgressiveSize, RefusesADamagedStream) {
  TestImage image = colourImage(120, 90, 4);
  const std::vector<uint8_t> stream = jobSavedFile(image, settingsOf(75, 0, 0), {});
  ASSERT_GT(stream.size(), 400u);
  for (size_t kept : {stream.size() / 2, size_t(300), size_t(20)}) {
    SCOPED_TRACE(kept);
    try {
      StreamCoefficients coefficients(stream.data(), kept);
      ADD_FAILURE() << "no error";
    } catch (ErrorCode code) {
      EXPECT_EQ(code, errGeneric);
    }
  }
}

// Reading the coefficients stops at its next row once abandoned; so does a
// run of the dialog's, which still answers and leaves no thread.
TEST(ProgressiveSize, AbandonedReadingAndRunStop) {
  TestImage image = colourImage(200, 150, 4);
  const std::vector<uint8_t> stream = jobSavedFile(image, settingsOf(75, 0, 0), {});
  const volatile LONG abandoned = 1;
  try {
    StreamCoefficients coefficients(stream.data(), stream.size(), &abandoned);
    ADD_FAILURE() << "no error";
  } catch (ErrorCode code) {
    EXPECT_EQ(code, errUserCanceled);
  }
  const ImageShape shape = {image.width, image.height, false};
  SizingAnswer answer, abandonedAnswer;
  {
    ProgressiveSizeRun run(stream.data(), stream.size(), shape, settingsOf(75, 0, 0), {});
    run.start(4, &answer, nullptr, 0, 0, 0);
    run.wait();
    ProgressiveSizeRun stopped(stream.data(), stream.size(), shape, settingsOf(75, 0, 0), {});
    stopped.start(4, &abandonedAnswer, nullptr, 0, 0, 0);
    stopped.abandon();
  }
  EXPECT_EQ(answer.state, TrialState::measured);
  EXPECT_EQ(answer.bytes, jobSavedFile(image, settingsOf(75, 0, 1), {}).size());
  EXPECT_TRUE(abandonedAnswer.state == TrialState::abandoned ||
              abandonedAnswer.state == TrialState::measured);
  EXPECT_EQ(progressiveSizeThreads(), 0);
}

// Where each scan of a progressive save begins is found alike whatever the
// pieces the stream arrives in, and every scan begins with its tables or its
// SOS marker: the boundaries a job counts from.
TEST(ScanStart, FindsEachScanInPiecesOfAnySize) {
  const MetadataFixture metadata;
  TestImage image = colourImage(300, 200, 6);
  const std::vector<uint8_t> stream = jobSavedFile(image, settingsOf(90, 0, 1), metadata.toWrite());
  std::vector<uint64_t> whole;
  for (unsigned scan = 1;; scan++) {
    ScanStart start(scan);
    start.read(stream.data(), stream.size());
    if (!start.found()) break;
    const uint64_t at = start.offset();
    ASSERT_LT(at + 1, stream.size());
    const uint8_t code = stream[size_t(at) + 1];
    EXPECT_EQ(stream[size_t(at)], 0xFF);
    EXPECT_TRUE(code == 0xC4 || code == 0xDA || code == 0xD9) << int(code);
    whole.push_back(at);
  }
  // Ten scans: nine later starts and the end marker after the last.
  ASSERT_EQ(whole.size(), 10u);
  EXPECT_EQ(whole.back(), stream.size() - 2);
  for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
    SCOPED_TRACE(piece);
    for (unsigned scan = 1; scan <= whole.size(); scan++) {
      ScanStart start(scan);
      for (size_t at = 0; at < stream.size() && !start.found(); at += piece)
        start.read(stream.data() + at, std::min(piece, stream.size() - at));
      ASSERT_TRUE(start.found());
      EXPECT_EQ(start.offset(), whole[scan - 1]);
    }
  }
}

struct SizeOnThread {
  const StreamCoefficients* coefficients;
  ImageShape shape;
  volatile LONG abandoned = 0;
  ErrorCode error = 0;
  uint32_t bytes = 0;
};

unsigned __stdcall sizeMain(void* context) {
  auto* run = static_cast<SizeOnThread*>(context);
  try {
    run->bytes = progressiveFileSize(run->coefficients->planes(), run->shape, settingsOf(95, 1, 0),
                                     {}, 4, &run->abandoned);
  } catch (ErrorCode code) {
    run->error = code;
  }
  return 0;
}

// Abandoned once its threads code: it answers errUserCanceled, and when it
// has returned none of its threads is left.
TEST(ProgressiveSize, AbandonedWhileCodingLeavesNoThread) {
  TestImage image = colourImage(1800, 1600, 9);
  const std::vector<uint8_t> baseline = jobSavedFile(image, settingsOf(95, 1, 0), {});
  const StreamCoefficients coefficients(baseline.data(), baseline.size());
  SizeOnThread run;
  run.coefficients = &coefficients;
  run.shape = {image.width, image.height, false};
  ASSERT_EQ(progressiveSizeThreads(), 0);
  OwnedHandle thread(
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, sizeMain, &run, 0, nullptr)));
  ASSERT_TRUE(thread.valid());
  while (progressiveSizeThreads() == 0 && WaitForSingleObject(thread.get(), 0) == WAIT_TIMEOUT)
    Sleep(1);
  InterlockedExchange(&run.abandoned, 1);
  // A bound only against a hang: a stopped size returns at its next row.
  ASSERT_EQ(WaitForSingleObject(thread.get(), 60000), WAIT_OBJECT_0);
  EXPECT_EQ(run.error, errUserCanceled);
  EXPECT_EQ(run.bytes, 0u);
  EXPECT_EQ(progressiveSizeThreads(), 0);
}

}  // namespace
