// The sizing engine: each trial's size against the file a save of the same
// settings writes (through the job's RunWrite, the module's save), with one
// worker and with eight; the worker plan's figures; a run abandoned while its
// workers are busy; and the measures on images whose answer is known.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "api/MetadataRecord.h"
#include "api/Owners.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/JobSizingSource.h"
#include "engine/measures/ImageMeasures.h"
#include "engine/metadata/MetadataBlocks.h"
#include "engine/sizing/SizingRun.h"
#include "engine/sizing/WorkerPlan.h"
#include "helpers/JobSave.h"
#include "helpers/ScratchFile.h"
#include "helpers/TestImage.h"

namespace {

// The first five values are plain numbers in a fixed order: settingsOf(75, 30, 0, 1, 1, Fore) is
// quality 75, smoothing 30, better image off, optimised codes and progressive on. Fields not set
// here keep the defaults of CompressionSettings.
CompressionSettings settingsOf(uint8_t quality, uint8_t smoothing, uint8_t better, uint8_t optimize,
                               uint8_t progressive, uint8_t region) {
  CompressionSettings settings;
  settings.quality = quality;
  settings.smoothing = smoothing;
  settings.betterImage = better;
  settings.optimizeHuffman = optimize;
  settings.progressive = progressive;
  settings.smoothRegion = region;
  return settings;
}

// The size of the file the job's save writes with these settings.
uint32_t savedSize(TestImage& image, const CompressionSettings& settings,
                   const MetadataToWrite& metadata = MetadataToWrite()) {
  return uint32_t(jobSavedFile(image, settings, metadata).size());
}

// The source points into the image and the vector and copies no pixels, so both must outlive it.
// An empty vector becomes a null blurred pointer.
SizingSource sourceOf(TestImage& image, const std::vector<uint8_t>& blurred) {
  SizingSource source;
  source.shape = {image.width, image.height, false};
  source.pixels = image.pixels.data();
  source.rowBytes = image.rowBytes;
  source.mask = image.maskData();
  source.maskRowBytes = image.maskRowBytes;
  source.blurred = blurred.empty() ? nullptr : blurred.data();
  return source;
}

TEST(SizingEngine, ExactSizesEqualSavesWithOneWorkerAndWithEight) {
  const CompressionSettings table[] = {
      settingsOf(50, 10, 0, 1, 0, Both),  settingsOf(0, 0, 0, 0, 0, Both),
      settingsOf(100, 0, 1, 1, 1, Both),  settingsOf(75, 30, 0, 1, 1, Fore),
      settingsOf(60, 100, 1, 0, 0, Back), settingsOf(33, 5, 1, 1, 0, Fore),
      settingsOf(90, 55, 0, 0, 1, Back),  settingsOf(12, 70, 0, 1, 0, Both),
  };
  // Neither image is a whole number of 8-pixel blocks in either direction: 301 is 37 blocks and 5
  // pixels, 97 is 12 blocks and 1. The padded edge blocks therefore count in the sizes too. Both
  // images get a mask because the table has Fore and Back rows.
  TestImage colour = colourImage(301, 203, 7);
  addMaskRamp(colour);
  TestImage gray = grayImage(150, 97, 3);
  addMaskRamp(gray);
  for (TestImage* image : {&colour, &gray}) {
    SCOPED_TRACE(image == &gray ? "gray" : "colour");
    CompressionJob job(image->width, image->height, image->pixels.data(), image->rowBytes,
                       image->maskData(), image->maskRowBytes);
    SizingSource source = sizingSourceOf(job, true);
    // The job's constructor takes no gray flag, so the source must have found this from the
    // pixels.
    ASSERT_EQ(source.shape.gray, image == &gray);
    std::vector<SizingRequestItem> items;
    for (const CompressionSettings& settings : table) items.push_back({settings, false});
    for (unsigned workers : {1u, 8u}) {
      SCOPED_TRACE(workers);
      // Fresh answers for each worker count, so that the figures of one worker cannot pass for
      // those of eight. With eight trials, eight workers can have one each.
      std::vector<SizingAnswer> answers(items.size());
      measureAll(source, items.data(), answers.data(), items.size(), workers);
      for (size_t i = 0; i < items.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i].state, TrialState::measured);
        // Answers are matched to requests by index, whichever worker finishes first.
        EXPECT_EQ(answers[i].bytes, savedSize(*image, table[i]));
      }
    }
  }
}

// Trials write the document's metadata as a save does: with every choice of
// what is kept, a trial's size is the file the job's save writes with it.
TEST(SizingEngine, SizesCountTheMetadataAsTheSaveWritesIt) {
  // A JPEG marker segment holds at most 65533 bytes of data, so the 70000-byte profile cannot fit
  // in one, and a right size has to count the headers of several.
  std::vector<uint8_t> exif(300, 0x5A), profile(70000), comment(12, 'c');
  // The length is given because the identifier ends in two zero bytes, which a string copy would
  // not carry over.
  memcpy(exif.data(), "Exif\0\0", 6);
  for (size_t i = 0; i < profile.size(); i++) profile[i] = uint8_t(i * 31 + 7);
  MetadataRecordBuilder record;
  record.append(MetadataExif, exif.data(), exif.size());
  record.append(MetadataIcc, profile.data(), profile.size());
  record.append(MetadataComment, comment.data(), comment.size());
  TestImage image = colourImage(120, 80, 5);
  const CompressionSettings settings[] = {settingsOf(50, 10, 0, 1, 0, Both),
                                          settingsOf(90, 0, 1, 0, 1, Both)};
  for (bool keepDescriptive : {true, false}) {
    for (bool keepProfile : {true, false}) {
      // The trace reads 3 when both kinds are kept, 2 for the descriptive data alone, 1 for the
      // profile alone and 0 for neither.
      SCOPED_TRACE(int(keepDescriptive) * 2 + int(keepProfile));
      const MetadataToWrite metadata{record.bytes(), record.size(),
                                     MetadataChoice{keepDescriptive, keepProfile}};
      CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes, nullptr,
                         0);
      // This must come before the source is taken from the job: the request items carry no
      // metadata, so the trials learn of it through the source.
      job.metadata = metadata;
      const SizingSource source = sizingSourceOf(job, false);
      std::vector<SizingRequestItem> items;
      for (const CompressionSettings& s : settings) items.push_back({s, false});
      std::vector<SizingAnswer> answers(items.size());
      measureAll(source, items.data(), answers.data(), items.size(), 2);
      for (size_t i = 0; i < items.size(); i++) {
        ASSERT_EQ(answers[i].state, TrialState::measured);
        EXPECT_EQ(answers[i].bytes, savedSize(image, settings[i], metadata));
        // Equal sizes alone would also pass if trial and save both dropped the profile; this lower
        // bound rules that out.
        if (keepProfile) {
          EXPECT_GT(answers[i].bytes, profile.size());
        }
      }
    }
  }
}

// A trial that smooths by region needs the mask and the blurred copy; one
// without fails alone, and the others of the batch are answered.
TEST(SizingEngine, ARegionTrialWithoutAMaskFailsAlone) {
  TestImage image = colourImage(64, 48);
  const SizingSource source = sourceOf(image, {});
  const SizingRequestItem items[] = {{settingsOf(50, 10, 0, 1, 0, Fore), false},
                                     {settingsOf(50, 10, 0, 1, 0, Both), true}};
  SizingAnswer answers[2];
  measureAll(source, items, answers, 2, 2);
  EXPECT_EQ(answers[0].state, TrialState::failed);
  EXPECT_EQ(answers[0].error, errParameter);
  EXPECT_EQ(answers[1].state, TrialState::measured);
  EXPECT_EQ(answers[1].bytes, savedSize(image, items[1].settings));
  // A figure strictly between the bounds shows that a lossy result was really compared with the
  // source.
  EXPECT_GT(answers[1].ssim, 0.5);
  EXPECT_LT(answers[1].ssim, 1.0);
}

// Abandoned while its workers are busy: once abandon returns no worker is
// left, and every trial is answered as measured or abandoned, none failed.
TEST(SizingEngine, AbandonLeavesNoWorkerRunning) {
  TestImage image = colourImage(1400, 1400, 5);
  const SizingSource source = sourceOf(image, {});
  std::vector<SizingRequestItem> items(24, {settingsOf(95, 0, 1, 1, 1, Both), true});
  std::vector<SizingAnswer> answers(items.size());
  // The count is shared by all runs, so it must start at zero, or the wait below could end on a
  // worker of another run.
  ASSERT_EQ(SizingRun::liveWorkers(), 0);
  {
    // The answers are declared outside this block, so they outlive the run that fills them.
    SizingRun run(source, items.data(), answers.data(), items.size());
    run.start(4);
    EXPECT_EQ(run.workersStarted(), 4u);
    while (SizingRun::liveWorkers() == 0) Sleep(1);
    // The wait above ensures that a worker has come alive, so abandon meets running threads and
    // not only ones yet to start.
    run.abandon();
    EXPECT_EQ(SizingRun::liveWorkers(), 0);
    EXPECT_TRUE(run.finished());
  }
  size_t abandoned = 0;
  for (const SizingAnswer& answer : answers) {
    EXPECT_TRUE(answer.state == TrialState::measured || answer.state == TrialState::abandoned);
    abandoned += answer.state == TrialState::abandoned;
  }
  // With 24 large trials for four workers, some must still be waiting. If all were measured,
  // abandon would have cut nothing short.
  EXPECT_GT(abandoned, 0u);
}

TEST(WorkerPlan, OnePerProcessorUnlessTrialsOrTheAddressSpaceSayFewer) {
  const uint64_t megabyte = 1 << 20;
  // An asked value of 0 leaves the choice to the plan. In the first case 2000 MB has room for 40
  // trials of 50 MB, so the 8 processors decide. In the fourth, 500 MB would hold five trials of
  // 100 MB, yet the plan is 3, so part of the space stays unclaimed. The last still gets one
  // worker.
  const struct Case {
    unsigned processors;
    uint64_t free, perTrial;
    size_t trials;
    unsigned asked, workers;
    const char* reason;
  } cases[] = {
      {8, 2000 * megabyte, 50 * megabyte, 101, 0, 8, "one per processor"},
      {8, 2000 * megabyte, 50 * megabyte, 3, 0, 3, "one per trial"},
      {8, 2000 * megabyte, 50 * megabyte, 101, 2, 2, "as many as asked for"},
      {8, 500 * megabyte, 100 * megabyte, 101, 0, 3, "free address space"},
      {8, 100 * megabyte, 100 * megabyte, 101, 0, 1, "free address space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const WorkerPlan plan = planWorkersFor(c.processors, c.free, c.perTrial, c.trials, c.asked);
    EXPECT_EQ(plan.workers, c.workers);
    EXPECT_NE(strstr(plan.why, c.reason), nullptr) << plan.why;
  }
  // 18 megapixels (5184 × 3456) keep 40 to 55 MB of coefficients for an
  // optimised trial with the default sampling, twice as much at full colour.
  SizingRequestItem item = {settingsOf(75, 0, 0, 1, 0, Both), false};
  const ImageShape photo = {5184, 3456, false};
  // Chroma halved both ways leaves 1.5 coefficients a pixel, at 2 bytes each: 5184 × 3456 × 3 is
  // 53,747,712 bytes, about 51 MB.
  EXPECT_GT(trialMemoryEstimate(photo, item), 40 * megabyte);
  EXPECT_LT(trialMemoryEstimate(photo, item), 60 * megabyte);
  // Optimised codes can be built only after every symbol is counted, which is why the coefficients
  // are kept; fixed codes let each block be written at once.
  item.settings.optimizeHuffman = 0;
  EXPECT_LT(trialMemoryEstimate(photo, item), 5 * megabyte) << "a plain trial keeps no image";
}

TEST(ImageMeasures, KnownAnswers) {
  const uint32_t width = 40, height = 30;
  // One row buffer each, overwritten for every y, so addRow must take what it needs before it
  // returns.
  std::vector<uint8_t> source(width * 3), shifted(width * 3);
  ImageMeasures same(width, height, 3), offByOne(width, height, 3), tiny(10, 30, 3);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t i = 0; i < width * 3; i++) {
      // Values run from 20 to 219, so adding 1 never wraps and every sample is off by exactly 1.
      source[i] = uint8_t((i * 7 + y * 13) % 200 + 20);
      shifted[i] = uint8_t(source[i] + 1);
    }
    same.addRow(source.data(), source.data());
    offByOne.addRow(source.data(), shifted.data());
    tiny.addRow(source.data(), source.data());
  }
  EXPECT_DOUBLE_EQ(same.ssim(), 1.0);
  EXPECT_TRUE(isinf(same.psnr()));
  // The mean squared error is exactly 1, which gives about 48.13 dB.
  EXPECT_NEAR(offByOne.psnr(), 10 * log10(255.0 * 255.0), 1e-9);
  EXPECT_LT(offByOne.ssim(), 1.0);
  EXPECT_GT(offByOne.ssim(), 0.99);
  // No window fits in 10 pixels, so there is nothing to average, while PSNR needs no window and is
  // still infinite for equal rows.
  EXPECT_TRUE(isnan(tiny.ssim())) << "narrower than the 11-pixel window";
  EXPECT_TRUE(isinf(tiny.psnr()));
}

}  // namespace
