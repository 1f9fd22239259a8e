// Trials from a kept transform: the stream compressed from the quantised
// kept DCT against the file the job's save writes with the same settings,
// byte for byte, over odd sizes (edge blocks on the right and at the bottom),
// gray, both samplings, the smoothings, the qualities and the three entropy
// codings, with metadata; the two quantiser forms against each other over
// every value and divisor; and a batch of shared keys through the sizing run.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "api/MetadataRecord.h"
#include "api/Owners.h"
#include "engine/codec/ExactQuantiser.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/JobSizingSource.h"
#include "engine/metadata/MetadataBlocks.h"
#include "engine/progressive/ProgressiveSize.h"
#include "engine/sizing/CoefficientTrial.h"
#include "engine/sizing/ProgressiveSizeRun.h"
#include "engine/sizing/SizingRun.h"
#include "engine/sizing/WorkerPlan.h"
#include "engine/transform/CaptureBands.h"
#include "engine/transform/CapturedTransform.h"
#include "engine/transform/SymbolCounts.h"
#include "helpers/FileBytes.h"
#include "helpers/JobSave.h"
#include "helpers/ScratchFile.h"
#include "helpers/SettingsCases.h"
#include "helpers/TestImage.h"

namespace {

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

CompressionSettings smallerOf(CompressionSettings settings) {
  settings.smallerFile = 1;
  return settings;
}

std::vector<uint8_t> streamFromTransform(const CapturedTransform& transform,
                                         const SizingSource& source,
                                         const CompressionSettings& settings,
                                         CoefficientStore& store) {
  const volatile LONG notAbandoned = 0;
  GrowingBuffer stream;
  TrialOutput output;
  output.kept = &stream;
  output.abandoned = &notAbandoned;
  compressFromTransform(transform, source, settings, &output, store);
  EXPECT_EQ(output.bytes, stream.size());
  return std::vector<uint8_t>(stream.data(), stream.data() + stream.size());
}

// Every quality of the table and every entropy coding from one transform of
// `pixels` (the quality and the codings in it are ignored).
void expectSavesFromOneTransform(TestImage& image, const CompressionSettings& pixels,
                                 const MetadataToWrite& metadata = MetadataToWrite(),
                                 unsigned bands = 1) {
  CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes,
                     image.maskData(), image.maskRowBytes);
  job.metadata = metadata;
  const SizingSource source = sizingSourceOf(job, pixels.smoothRegion != Both);
  const volatile LONG notAbandoned = 0;
  CapturedTransform transform;
  transform.capture(source, pixels, &notAbandoned, bands);
  CoefficientStore store;
  for (uint8_t quality : {0, 1, 25, 50, 75, 99, 100}) {
    // Codings 3 and 4: the smaller file, sequential and progressive.
    for (int coding = 0; coding < 5; coding++) {
      SCOPED_TRACE(testing::Message() << "quality " << int(quality) << " coding " << coding);
      CompressionSettings settings = pixels;
      settings.quality = quality;
      settings.optimizeHuffman = coding == 1 || coding == 3;
      settings.progressive = coding == 2 || coding == 4;
      settings.smallerFile = coding >= 3;
      const std::vector<uint8_t> saved = jobSavedFile(image, settings, metadata);
      ASSERT_FALSE(saved.empty());
      EXPECT_TRUE(streamFromTransform(transform, source, settings, store) == saved);
      if (settings.smallerFile) {
        // A trial of the pixels captures its own transform: the same file.
        GrowingBuffer kept;
        SizingRequestItem item;
        item.settings = settings;
        item.keepFile = &kept;
        SizingAnswer answer;
        runSizingTrial(source, item, &answer, &notAbandoned, store);
        ASSERT_EQ(answer.state, TrialState::measured);
        EXPECT_EQ(answer.bytes, saved.size());
        EXPECT_TRUE(std::vector<uint8_t>(kept.data(), kept.data() + kept.size()) == saved);
      }
    }
  }
}

TEST(CapturedTransform, StreamsEqualSavesAtEveryQualityAndCoding) {
  const struct Case {
    uint32_t width, height;
    bool gray;
    CompressionSettings pixels;
  } cases[] = {
      {1, 1, false, settingsOf(0, 0, 0, 1, 0, Both)},
      {7, 9, false, settingsOf(0, 30, 0, 1, 0, Both)},
      {17, 33, false, settingsOf(0, 0, 1, 1, 0, Both)},
      {17, 33, true, settingsOf(0, 30, 0, 1, 0, Both)},
      {301, 203, false, settingsOf(0, 30, 0, 1, 0, Fore)},
      {301, 203, false, settingsOf(0, 50, 1, 1, 0, Back)},
      {250, 97, true, settingsOf(0, 0, 1, 1, 0, Both)},
      {250, 97, false, settingsOf(0, 10, 0, 1, 0, Both)},
      {23, 35, false, at422(settingsOf(0, 0, 0, 1, 0, Both))},
      {301, 203, false, at422(settingsOf(0, 30, 0, 1, 0, Fore))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << (c.gray ? " gray" : "") << " smoothing "
                 << int(c.pixels.smoothing) << " region " << int(c.pixels.smoothRegion)
                 << " better " << int(c.pixels.betterImage) << " 4:2:2 "
                 << int(c.pixels.sampling422));
    TestImage image = c.gray ? grayImage(c.width, c.height, 3) : colourImage(c.width, c.height, 7);
    addMaskRamp(image);
    expectSavesFromOneTransform(image, c.pixels);
  }
}

// Every array row of two transforms, the padding blocks included.
void expectSameTransform(const CapturedTransform& banded, const CapturedTransform& whole) {
  ASSERT_EQ(banded.components(), whole.components());
  for (int i = 0; i < whole.components(); i++) {
    ASSERT_EQ(banded.arrayRows(i), whole.arrayRows(i));
    ASSERT_EQ(banded.arrayBlocksPerRow(i), whole.arrayBlocksPerRow(i));
    for (JDIMENSION row = 0; row < whole.arrayRows(i); row++) {
      ASSERT_EQ(memcmp(banded.blockRow(i, row), whole.blockRow(i, row),
                       whole.arrayBlocksPerRow(i) * sizeof(JBLOCK)),
                0)
          << "component " << i << " block row " << row;
    }
  }
}

// A capture in bands gives the one-thread capture's transform to the bit:
// bands of one iMCU row and of many, a last band of a partial iMCU row, more
// bands asked for than there are rows, both samplings and gray, smoothing
// off, light and strongest (context rows across every band edge), and the
// regions' blended rows.
TEST(CapturedTransform, BandsGiveTheOneThreadTransform) {
  const struct Case {
    uint32_t width, height;
    bool gray;
    uint8_t better, region;
  } images[] = {
      {1, 1, false, 0, Both},     {17, 33, false, 0, Both},  {301, 203, false, 0, Both},
      {301, 203, false, 1, Fore}, {250, 97, true, 0, Both},  {64, 600, false, 0, Back},
      {64, 600, false, 1, Both},  {130, 129, true, 1, Fore},
  };
  const volatile LONG notAbandoned = 0;
  for (const Case& c : images) {
    TestImage image = c.gray ? grayImage(c.width, c.height, 5) : colourImage(c.width, c.height, 3);
    addMaskRamp(image);
    CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes,
                       image.maskData(), image.maskRowBytes);
    const SizingSource source = sizingSourceOf(job, c.region != Both);
    for (uint8_t smoothing : {0, 10, 100}) {
      const CompressionSettings settings = settingsOf(50, smoothing, c.better, 0, 0, c.region);
      CapturedTransform whole;
      whole.capture(source, settings, &notAbandoned, 1);
      for (unsigned bands : {2u, 3u, 7u, 64u}) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << (c.gray ? " gray" : "") << " better "
                     << int(c.better) << " region " << int(c.region) << " smoothing "
                     << int(smoothing) << " bands " << bands);
        CapturedTransform banded;
        banded.capture(source, settings, &notAbandoned, bands);
        if (c.height > 32) {
          EXPECT_GE(banded.bands(), 2u) << "at least two iMCU rows";
        }
        expectSameTransform(banded, whole);
      }
    }
  }
}

// Trials from a banded transform are the saves' files, byte for byte.
TEST(CapturedTransform, StreamsFromBandsEqualSaves) {
  TestImage image = colourImage(301, 203, 7);
  addMaskRamp(image);
  expectSavesFromOneTransform(image, settingsOf(0, 30, 0, 1, 0, Both), MetadataToWrite(), 5);
  expectSavesFromOneTransform(image, settingsOf(0, 50, 1, 1, 0, Back), MetadataToWrite(), 3);
  expectSavesFromOneTransform(image, at422(settingsOf(0, 30, 0, 1, 0, Fore)), MetadataToWrite(), 4);
}

// An abandoned banded capture ends with every band joined and says so.
TEST(CapturedTransform, AnAbandonedBandedCaptureSaysSo) {
  TestImage image = colourImage(400, 900, 2);
  SizingSource source;
  source.shape = {image.width, image.height, false};
  source.pixels = image.pixels.data();
  source.rowBytes = image.rowBytes;
  const volatile LONG abandoned = 1;
  CapturedTransform transform;
  ErrorCode error = 0;
  try {
    transform.capture(source, settingsOf(50, 10, 0, 0, 0, Both), &abandoned, 8);
  } catch (ErrorCode code) {
    error = code;
  }
  EXPECT_EQ(error, errUserCanceled);
}

// The progressive size from the pixels (captured in bands, quantised in
// place, its scans on threads) is the progressive save's, for gray, both
// samplings, smoothing and its regions, with metadata, on one thread and on
// four, with the smaller file too (and from its sequential stream); an
// abandoned one says so and leaves no thread.
TEST(CapturedTransform, ProgressiveSizeFromThePixelsEqualsTheSave) {
  std::vector<uint8_t> exif(300, 0x5A);
  memcpy(exif.data(), "Exif\0\0", 6);
  MetadataRecordBuilder record;
  record.append(MetadataExif, exif.data(), exif.size());
  const MetadataToWrite metadata{record.bytes(), record.size(), MetadataChoice{true, true}};
  const struct Case {
    uint32_t width, height;
    bool gray;
    CompressionSettings settings;
  } cases[] = {
      {1, 1, false, settingsOf(75, 0, 0, 1, 1, Both)},
      {17, 33, true, settingsOf(50, 30, 0, 1, 1, Both)},
      {301, 203, false, settingsOf(90, 0, 1, 1, 1, Both)},
      {301, 203, false, settingsOf(20, 40, 0, 1, 1, Fore)},
      {250, 97, false, settingsOf(75, 10, 0, 1, 1, Both)},
      {1, 1, false, smallerOf(settingsOf(75, 0, 0, 1, 1, Both))},
      {17, 33, true, smallerOf(settingsOf(50, 30, 0, 1, 1, Both))},
      {301, 203, false, smallerOf(settingsOf(90, 0, 1, 1, 1, Both))},
      {301, 203, false, smallerOf(settingsOf(20, 40, 0, 1, 1, Back))},
  };
  for (const Case& c : cases) {
    TestImage image = c.gray ? grayImage(c.width, c.height, 3) : colourImage(c.width, c.height, 6);
    addMaskRamp(image);
    CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes,
                       image.maskData(), image.maskRowBytes);
    job.metadata = metadata;
    const SizingSource source = sizingSourceOf(job, c.settings.smoothRegion != Both);
    const size_t saved = jobSavedFile(image, c.settings, metadata).size();
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " threads " << threads);
      SizingAnswer answer;
      ProgressiveSizeRun run(source, c.settings);
      run.start(threads, &answer, nullptr, 0, 0, 0);
      run.wait();
      ASSERT_EQ(answer.state, TrialState::measured);
      EXPECT_EQ(answer.bytes, saved);
    }
    if (c.settings.smallerFile) {
      // From the sequential smaller file's stream: the same coefficients,
      // and the smallest of the same scripts.
      CompressionSettings sequential = c.settings;
      sequential.progressive = 0;
      const std::vector<uint8_t> stream = jobSavedFile(image, sequential, metadata);
      SizingAnswer answer;
      ProgressiveSizeRun run(stream.data(), stream.size(), source.shape, sequential, metadata);
      run.start(4, &answer, nullptr, 0, 0, 0);
      run.wait();
      ASSERT_EQ(answer.state, TrialState::measured);
      EXPECT_EQ(answer.bytes, saved);
    }
  }
  TestImage image = colourImage(640, 480, 2);
  CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes, nullptr, 0);
  const SizingSource source = sizingSourceOf(job, false);
  SizingAnswer answer;
  {
    ProgressiveSizeRun run(source, settingsOf(75, 0, 0, 1, 1, Both));
    run.start(4, &answer, nullptr, 0, 0, 0);
    run.abandon();
  }
  EXPECT_TRUE(answer.state == TrialState::abandoned || answer.state == TrialState::measured);
  EXPECT_EQ(progressiveSizeThreads(), 0);
}

TEST(CapturedTransform, StreamsCarryTheMetadataAsTheSaveWritesIt) {
  std::vector<uint8_t> exif(300, 0x5A), profile(70000), comment(12, 'c');
  memcpy(exif.data(), "Exif\0\0", 6);
  for (size_t i = 0; i < profile.size(); i++) profile[i] = uint8_t(i * 31 + 7);
  MetadataRecordBuilder record;
  record.append(MetadataExif, exif.data(), exif.size());
  record.append(MetadataIcc, profile.data(), profile.size());
  record.append(MetadataComment, comment.data(), comment.size());
  TestImage image = colourImage(120, 80, 5);
  const MetadataToWrite metadata{record.bytes(), record.size(), MetadataChoice{true, true}};
  expectSavesFromOneTransform(image, settingsOf(0, 10, 0, 1, 0, Both), metadata);
}

// The two forms of the library's reciprocal division agree for every 16-bit
// value the DCT can give and every table value, alone in a table and mixed
// with others; and both round to nearest as a division by 8 × the table value
// does, halves away from zero.
TEST(ExactQuantiser, BothFormsAgreeAndRoundToNearest) {
  std::vector<JQUANT_TBL> tables;
  for (int value = 1; value <= 255; value++) {
    JQUANT_TBL table = {};
    for (UINT16& entry : table.quantval) entry = UINT16(value);
    tables.push_back(table);
  }
  for (int base : {1, 128, 192}) {
    JQUANT_TBL table = {};
    for (int i = 0; i < DCTSIZE2; i++) table.quantval[i] = UINT16(base + i);
    tables.push_back(table);
  }
  std::vector<JCOEF> values(DCTSIZE2);
  JCOEF portable[DCTSIZE2], sse2[DCTSIZE2];
  for (const JQUANT_TBL& table : tables) {
    const QuantDivisors divisors = divisorsOf(table);
    for (int first = -32767; first < 32768; first += DCTSIZE2) {
      for (int i = 0; i < DCTSIZE2; i++) values[i] = JCOEF(first + i < 32768 ? first + i : 0);
      quantiseBlockPortable(values.data(), divisors, portable);
      quantiseBlockSse2(values.data(), divisors, sse2);
      ASSERT_EQ(memcmp(portable, sse2, sizeof portable), 0) << first;
      for (int i = 0; i < DCTSIZE2; i++) {
        const int divisor = table.quantval[i] * 8;
        const int magnitude = values[i] < 0 ? -values[i] : values[i];
        const int rounded = (magnitude + divisor / 2) / divisor;
        ASSERT_EQ(portable[i], values[i] < 0 ? -rounded : rounded) << values[i] << " / " << divisor;
      }
    }
  }
}

}  // namespace

namespace {

// A batch whose items share pixel keys, interleaved: qualities and codings
// of three keys, some with measures. Every size is a save's with one worker
// and with eight, and the measures are those of a run that shares nothing.
SizingSource sourceOf(TestImage& image) {
  SizingSource source;
  source.shape = {image.width, image.height, false};
  source.pixels = image.pixels.data();
  source.rowBytes = image.rowBytes;
  return source;
}

TEST(SharedTransforms, SharedKeysGiveTheSavesSizesWithOneWorkerAndWithEight) {
  // The first and the last differ only in their sampling: keys of their own.
  const CompressionSettings keys[] = {
      settingsOf(0, 0, 0, 1, 0, Both), settingsOf(0, 40, 1, 1, 0, Both),
      settingsOf(0, 20, 0, 1, 0, Back), at422(settingsOf(0, 0, 0, 1, 0, Both))};
  std::vector<SizingRequestItem> items;
  for (uint8_t quality : {100, 90, 50, 3}) {
    for (int coding = 0; coding < 3; coding++) {
      for (const CompressionSettings& key : keys) {
        CompressionSettings settings = key;
        settings.quality = quality;
        settings.optimizeHuffman = coding == 1;
        settings.progressive = coding == 2;
        items.push_back({settings, quality == 50});
      }
    }
  }
  TestImage colour = colourImage(203, 77, 9);
  addMaskRamp(colour);
  TestImage gray = grayImage(66, 45, 4);
  addMaskRamp(gray);
  for (TestImage* image : {&colour, &gray}) {
    SCOPED_TRACE(image == &gray ? "gray" : "colour");
    CompressionJob job(image->width, image->height, image->pixels.data(), image->rowBytes,
                       image->maskData(), image->maskRowBytes);
    const SizingSource source = sizingSourceOf(job, true);
    std::vector<SizingAnswer> alone(items.size());
    for (size_t i = 0; i < items.size(); i++) measureAll(source, &items[i], &alone[i], 1, 1);
    for (unsigned workers : {1u, 8u}) {
      SCOPED_TRACE(workers);
      std::vector<SizingAnswer> answers(items.size());
      measureAll(source, items.data(), answers.data(), items.size(), workers);
      size_t quantised = 0, captured = 0;
      for (size_t i = 0; i < items.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(answers[i].state, TrialState::measured);
        EXPECT_FALSE(alone[i].fromTransform) << "an item alone shares nothing";
        quantised += answers[i].fromTransform;
        captured += answers[i].capturedTransform;
        if (items[i].settings.optimizeHuffman && !items[i].settings.progressive) {
          EXPECT_TRUE(answers[i].fromTransform);
        }
        EXPECT_EQ(answers[i].bytes, jobSavedFile(*image, items[i].settings, {}).size());
        EXPECT_EQ(answers[i].bytes, alone[i].bytes);
        EXPECT_EQ(answers[i].ssim, alone[i].ssim);
        EXPECT_EQ(answers[i].psnr, alone[i].psnr);
      }
      // One worker takes every item of a key after its capture; of eight,
      // those that find it running wait when their items code optimised
      // sequential scans and compress their pixels otherwise.
      EXPECT_EQ(captured, 4u) << "one capture a key";
      if (workers == 1) {
        EXPECT_EQ(quantised, items.size());
      }
    }
  }
}

// A search's rounds on one source: the first round captures even for a single
// item, the next quantises the carried transform; a round of another pixel
// key or another source drops it and captures its own.
TEST(SharedTransforms, RoundsCarryTheTransformOfTheirKeyAndSource) {
  TestImage image = colourImage(90, 70, 2), other = colourImage(90, 70, 8);
  const SizingSource source = sourceOf(image), otherSource = sourceOf(other);
  WorkerStores stores;
  const struct Round {
    const SizingSource* source;
    uint8_t quality, smoothing;
    TestImage* image;
    bool captures;
  } rounds[] = {{&source, 80, 0, &image, true},
                {&source, 20, 0, &image, false},
                {&source, 20, 30, &image, true},
                {&otherSource, 20, 30, &other, true},
                {&otherSource, 95, 30, &other, false}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(testing::Message() << int(round.quality) << " " << int(round.smoothing));
    const SizingRequestItem item = {settingsOf(round.quality, round.smoothing, 0, 1, 0, Both),
                                    false};
    SizingAnswer answer;
    measureAll(*round.source, &item, &answer, 1, 1, &stores);
    ASSERT_EQ(answer.state, TrialState::measured);
    EXPECT_TRUE(answer.fromTransform);
    EXPECT_EQ(answer.capturedTransform, round.captures);
    EXPECT_EQ(answer.bytes, jobSavedFile(*round.image, item.settings, {}).size());
    EXPECT_TRUE(stores.carried.transform != nullptr);
  }
}

// Sets of the dialog's costs one after another on one source: each set's
// captures go into the transforms that the sets before it kept, so that no
// set makes a transform once as many keys were seen, and every size is still
// the save's whatever sampling or smoothing the reused transform held before.
TEST(SharedTransforms, SetsCaptureIntoTheTransformsOfTheSetsBefore) {
  TestImage image = colourImage(90, 70, 3);
  const SizingSource source = sourceOf(image);
  WorkerStores stores;
  const CompressionSettings sets[][3] = {
      {settingsOf(80, 0, 0, 1, 0, Both), settingsOf(80, 0, 1, 1, 0, Both),
       settingsOf(80, 20, 0, 1, 0, Both)},
      {settingsOf(30, 40, 1, 1, 0, Both), settingsOf(30, 0, 0, 1, 0, Both),
       settingsOf(30, 10, 0, 1, 0, Both)},
      {settingsOf(95, 10, 0, 1, 0, Both), settingsOf(95, 10, 1, 1, 0, Both),
       settingsOf(95, 60, 1, 1, 0, Both)},
  };
  std::vector<const CapturedTransform*> firstSets;
  for (const auto& set : sets) {
    std::vector<SizingRequestItem> items;
    for (const CompressionSettings& settings : set) items.push_back({settings, false});
    std::vector<SizingAnswer> answers(items.size());
    {
      SizingRun run(source, items.data(), answers.data(), items.size(), &stores,
                    TransformSharing::everyOptimisedKey);
      run.start(2);
      run.wait();
    }
    for (size_t i = 0; i < items.size(); i++) {
      ASSERT_EQ(answers[i].state, TrialState::measured);
      EXPECT_TRUE(answers[i].fromTransform);
      EXPECT_EQ(answers[i].bytes, jobSavedFile(image, items[i].settings, {}).size());
    }
    std::vector<const CapturedTransform*> kept;
    if (stores.carried.transform) kept.push_back(stores.carried.transform.get());
    for (const auto& spare : stores.carried.spare) kept.push_back(spare.get());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 3u) << "the first item's key carried, the others spare";
    if (firstSets.empty()) firstSets = kept;
    EXPECT_EQ(kept, firstSets) << "the same transforms, captured again";
  }
}

// A capture that cannot be made (smoothing by region without a mask) leaves
// each item of its key to fail alone, as it would unshared.
TEST(SharedTransforms, AFailedCaptureLeavesEachItemItsOwnAnswer) {
  TestImage image = colourImage(64, 48);
  const SizingSource source = sourceOf(image);
  const SizingRequestItem items[] = {{settingsOf(50, 10, 0, 1, 0, Fore), false},
                                     {settingsOf(70, 10, 0, 1, 0, Fore), true},
                                     {settingsOf(70, 10, 0, 1, 0, Both), false},
                                     {settingsOf(20, 10, 0, 1, 0, Both), false}};
  SizingAnswer answers[4];
  measureAll(source, items, answers, 4, 1);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(answers[i].state, TrialState::failed);
    EXPECT_EQ(answers[i].error, errParameter);
  }
  for (int i = 2; i < 4; i++) {
    EXPECT_EQ(answers[i].state, TrialState::measured);
    EXPECT_TRUE(answers[i].fromTransform);
    EXPECT_EQ(answers[i].bytes, jobSavedFile(image, items[i].settings, {}).size());
  }
}

// A key is captured only where its items gain more than the capture costs:
// two optimised sequential trials do, one with a plain one does not, nor do
// a progressive and a plain one (the option costs' toggles) or six plain
// ones; seven progressive ones do.
TEST(SharedTransforms, KeysAreCapturedWhereTheCapturePays) {
  TestImage image = colourImage(64, 48);
  const SizingSource source = sourceOf(image);
  const struct Case {
    std::vector<CompressionSettings> items;
    bool captured;
  } cases[] = {
      {{settingsOf(50, 0, 0, 1, 0, Both), settingsOf(60, 0, 0, 1, 0, Both)}, true},
      {{settingsOf(50, 0, 0, 1, 0, Both), settingsOf(50, 0, 0, 0, 0, Both)}, false},
      {{settingsOf(50, 0, 0, 1, 1, Both), settingsOf(50, 0, 0, 0, 0, Both)}, false},
      {std::vector<CompressionSettings>(6, settingsOf(50, 0, 0, 0, 0, Both)), false},
      {std::vector<CompressionSettings>(7, settingsOf(50, 0, 0, 1, 1, Both)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.size());
    std::vector<SizingRequestItem> items;
    for (const CompressionSettings& settings : c.items) items.push_back({settings, false});
    std::vector<SizingAnswer> answers(items.size());
    measureAll(source, items.data(), answers.data(), items.size(), 1);
    for (const SizingAnswer& answer : answers) {
      EXPECT_EQ(answer.state, TrialState::measured);
      EXPECT_EQ(answer.fromTransform, c.captured);
    }
  }
}

// The costs' rule captures every key with an optimised sequential item,
// even alone, and no other; the sizes stay the saves'.
TEST(SharedTransforms, TheCostsRuleCapturesEveryOptimisedKey) {
  TestImage image = colourImage(64, 48);
  const SizingSource source = sourceOf(image);
  const struct Case {
    CompressionSettings settings;
    bool captured;
  } cases[] = {
      {settingsOf(50, 0, 1, 1, 0, Both), true},
      {settingsOf(50, 10, 0, 1, 0, Both), true},
      {settingsOf(50, 0, 0, 0, 0, Both), false},
      {settingsOf(50, 0, 0, 1, 1, Both), false},
  };
  for (const Case& c : cases) {
    const SizingRequestItem item = {c.settings, false};
    SizingAnswer answer;
    SizingRun run(source, &item, &answer, 1, nullptr, TransformSharing::everyOptimisedKey);
    run.start(1);
    run.wait();
    ASSERT_EQ(answer.state, TrialState::measured);
    EXPECT_EQ(answer.fromTransform, c.captured);
    EXPECT_EQ(answer.bytes, jobSavedFile(image, c.settings, {}).size());
  }
}

// Abandoned while a capture runs and workers wait for it: once abandon
// returns no worker is left and no trial failed.
TEST(SharedTransforms, AbandonDuringACaptureLeavesNoWorkerWaiting) {
  TestImage image = colourImage(1600, 1200, 3);
  const SizingSource source = sourceOf(image);
  std::vector<SizingRequestItem> items(40, {settingsOf(60, 0, 0, 1, 0, Both), false});
  for (size_t i = 0; i < items.size(); i++) items[i].settings.quality = uint8_t(100 - i);
  std::vector<SizingAnswer> answers(items.size());
  {
    SizingRun run(source, items.data(), answers.data(), items.size());
    run.start(8);
    while (SizingRun::liveWorkers() == 0) Sleep(0);
    run.abandon();
    EXPECT_EQ(SizingRun::liveWorkers(), 0);
    EXPECT_TRUE(run.finished());
  }
  size_t abandoned = 0;
  for (const SizingAnswer& answer : answers) {
    EXPECT_TRUE(answer.state == TrialState::measured || answer.state == TrialState::abandoned);
    abandoned += answer.state == TrialState::abandoned;
  }
  EXPECT_GT(abandoned, 0u);
}

// The plan keeps the shared transforms out of the space the workers divide,
// and a curve's batch keeps one, the size of one coefficient set.
TEST(SharedTransforms, ThePlanCountsTheKeptTransformsOnce) {
  const uint64_t megabyte = 1 << 20;
  EXPECT_EQ(planWorkersFor(8, 700 * megabyte, 100 * megabyte, 101, 0).workers, 5u);
  const WorkerPlan shared =
      planWorkersFor(8, 700 * megabyte, 100 * megabyte, 101, 0, 200 * megabyte);
  EXPECT_EQ(shared.workers, 3u);
  EXPECT_NE(strstr(shared.why, "200 MB shared"), nullptr) << shared.why;
  const ImageShape photo = {5184, 3456, false};
  std::vector<SizingRequestItem> curve(101, {settingsOf(0, 0, 0, 0, 0, Both), false});
  for (size_t q = 0; q < curve.size(); q++) curve[q].settings.quality = uint8_t(q);
  const WorkerPlan plan = planWorkers(photo, curve.data(), curve.size(), 0);
  // One coefficient set, and the strips of the capture's bands besides.
  const uint64_t set = transformMemoryEstimate(photo, curve[0].settings);
  EXPECT_EQ(plan.bytesShared, set + captureMemoryEstimate(photo));
  EXPECT_GT(set, 40 * megabyte);
  EXPECT_LT(set, 60 * megabyte);
  EXPECT_GT(captureMemoryEstimate(photo), 0u);
  EXPECT_LE(captureMemoryEstimate(photo), 64 * captureBandMemory(photo.width));
  EXPECT_LT(plan.bytesPerTrial, set / 4) << "a trial from it holds a band of its coefficients";
}

// Within a budget of one transform the keys of a set capture in turn, each
// into the memory of the one before, grouped as the dialog's costs give
// them: no worker waits for ever, every item of every kind (plain and
// optimised codes, progressive scans, every one from a transform whose
// arrays it holds a band of) is the save's size, and the memory kept for the
// next set stays within half the budget but for a single transform.
TEST(SharedTransforms, ABudgetLetsTheKeysCaptureInTurn) {
  TestImage image = colourImage(333, 250, 5);
  const SizingSource source = sourceOf(image);
  const std::vector<SizingRequestItem> items = {
      {settingsOf(50, 0, 0, 1, 0, Both), false},  {settingsOf(50, 0, 0, 0, 0, Both), false},
      {settingsOf(50, 0, 0, 1, 1, Both), false},  {settingsOf(50, 20, 0, 1, 0, Both), false},
      {settingsOf(50, 20, 0, 1, 1, Both), false}, {settingsOf(50, 0, 1, 1, 0, Both), false},
      {settingsOf(50, 40, 0, 0, 0, Both), false},
  };
  const uint64_t budget = transformMemoryEstimate(source.shape, items[0].settings);
  WorkerStores stores;
  for (int set = 0; set < 2; set++) {
    SCOPED_TRACE(set);
    std::vector<SizingAnswer> answers(items.size());
    {
      SizingRun run(source, items.data(), answers.data(), items.size(), &stores,
                    TransformSharing::everyKey, budget);
      run.start(4);
      run.wait();
    }
    for (size_t i = 0; i < items.size(); i++) {
      SCOPED_TRACE(i);
      ASSERT_EQ(answers[i].state, TrialState::measured);
      EXPECT_TRUE(answers[i].fromTransform);
      EXPECT_EQ(answers[i].bytes, jobSavedFile(image, items[i].settings, {}).size());
    }
    uint64_t kept = stores.carried.transform ? stores.carried.transform->bytes() : 0;
    for (const auto& spare : stores.carried.spare) kept += spare->bytes();
    const uint64_t largest = transformMemoryEstimate(source.shape, items[5].settings);
    EXPECT_LE(kept, std::max(budget / 2, largest));
  }
}

// Abandoned while workers wait for room within the budget: once abandon
// returns no worker is left.
TEST(SharedTransforms, AbandonWhileWaitingForRoomLeavesNoWorker) {
  TestImage image = colourImage(1600, 1200, 3);
  const SizingSource source = sourceOf(image);
  std::vector<SizingRequestItem> items;
  for (int smoothing = 0; smoothing <= 90; smoothing += 10)
    items.push_back({settingsOf(60, uint8_t(smoothing), 0, 1, 0, Both), false});
  std::vector<SizingAnswer> answers(items.size());
  {
    SizingRun run(source, items.data(), answers.data(), items.size(), nullptr,
                  TransformSharing::everyKey, 1);
    run.start(8);
    while (SizingRun::liveWorkers() == 0) Sleep(0);
    Sleep(5);
    run.abandon();
    EXPECT_EQ(SizingRun::liveWorkers(), 0);
    EXPECT_TRUE(run.finished());
  }
  for (const SizingAnswer& answer : answers)
    EXPECT_TRUE(answer.state == TrialState::measured || answer.state == TrialState::abandoned);
}

}  // namespace
