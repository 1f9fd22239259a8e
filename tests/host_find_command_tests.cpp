// The host's find command through the built Kestrel4.dll, in the host library
// and as kestrel-host.exe run by a user: its trials are the module's own
// search (the same qualities, and sizes equal to what the module's measuring
// run counts), the nearest size or the hard limit becomes the output with its
// record, and a target no quality meets, a trial that fails or an output that
// may not be replaced writes nothing and leaves no trial's file behind.
#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/sizing/WorkerPlan.h"
#include "helpers/EngineTargetSearch.h"
#include "helpers/GuardedBuffer.h"
#include "helpers/HostProgramRun.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/MetadataPhoto.h"
#include "helpers/ScratchFolder.h"
#include "helpers/SettingsCases.h"
#include "helpers/StoredRecord.h"
#include "host/BatchCommand.h"
#include "host/BatchPlan.h"
#include "host/CommandLine.h"
#include "host/FindCommand.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "host/Netpbm.h"
#include "host/QualityFloor.h"
#include "host/RevertStore.h"
#include "host/TextEncoding.h"

namespace {

using Trials = std::vector<std::pair<unsigned, uint32_t>>;

Trials trialsOf(const FindReport& report) {
  Trials trials;
  for (const FindTrial& trial : report.trials) trials.push_back({trial.quality, trial.size});
  return trials;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

Document testPhoto() {
  Document photo;
  std::string error;
  EXPECT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  return photo;
}

// The file's size through the wide API, -1 when it is not there.
long long sizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
}

class HostFind : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kestrelModule().loaded());
    ASSERT_TRUE(folder.valid());
    ASSERT_FALSE(photo.empty());
  }

  FindReport find(uint32_t target, bool atMost, const AcceptedSettings& settings = {}) {
    return findAndSave(kestrelModule(), window.handle(), &photo, output, settings, target, atMost);
  }

  Document photo = testPhoto();
  HostWindow window;
  ScratchFolder folder;
  const std::string output = folder / "out.jpg";
};

TEST_F(HostFind, RunsTheModulesSearchAndKeepsTheNearestSize) {
  const struct Case {
    uint32_t target;
    AcceptedSettings settings;
    CompressionSettings moduleSettings;
  } cases[] = {
      {6 * 1024, AcceptedSettings(), settingsWith(50, 10)},
      {9000,
       [] {
         AcceptedSettings s;
         s.progressive = 1;
         s.smoothing = 0;
         return s;
       }(),
       settingsWith(50, 0, 0, 1, 1)},
      // The smaller file: its trials from kept transforms, several at once,
      // against its measures one at a time.
      {5 * 1024,
       [] {
         AcceptedSettings s;
         s.smallerFile = 1;
         return s;
       }(),
       [] {
         CompressionSettings s = settingsWith(50, 10);
         s.smallerFile = 1;
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const FindReport report = find(c.target, false, c.settings);
    ASSERT_TRUE(report.written) << report.error;
    const EngineSearch module = engineTargetSearch(photo, c.moduleSettings, c.target);
    EXPECT_EQ(trialsOf(report), module.trials);
    EXPECT_EQ(report.outcome, TargetBracketed);
    EXPECT_EQ(qualityOfTargetIndex(report.chosen), module.quality);

    const std::vector<uint8_t> written = readWholeFile(output.c_str());
    EXPECT_EQ(written.size(), module.sizeAt(module.quality));
    DecodedJpeg decoded;
    EXPECT_TRUE(decodeJpeg(written.data(), written.size(), &decoded)) << decoded.error;
    EXPECT_EQ(decoded.progressive, c.settings.progressive != 0);
    StoredOptions record = {};
    ASSERT_TRUE(storedOptionsOf(readWholeFile(revertPathFor(output).c_str()), &record));
    EXPECT_EQ(record.quality, module.quality);
    EXPECT_EQ(record.progressive, c.settings.progressive);
    EXPECT_EQ(photo.path, output);
    EXPECT_EQ(sorted(folder.names()), (std::vector<std::string>{"out.jpg", "out.jpg.revert"}))
        << "no trial's file is left";
  }
}

// The file written is the chosen trial's own, kept by the module from the
// search: byte for byte what a plain save of the chosen settings writes (its
// metadata included), with the same record beside it, for both rules, a
// progressive file, a document with an EXIF block and a profile, a floor
// with the target and a floor alone. A floor the choice misses keeps no file.
TEST_F(HostFind, WritesTheChosenTrialsFileAsAPlainSaveWould) {
  ScratchFolder inputs;
  const std::vector<uint8_t> jpeg = photographWithProfile(syntheticProfile());
  ASSERT_TRUE(writeWholeFile(inputs / "photo.jpg", jpeg.data(), jpeg.size()));
  // A fresh document each time: a save makes the document the file it wrote.
  const auto documentOf = [&](bool tagged) {
    if (!tagged) return testPhoto();
    Document document;
    EXPECT_TRUE(openDocument(kestrelModule(), window.handle(), inputs / "photo.jpg", &document)
                    .succeeded());
    return document;
  };
  AcceptedSettings progressive;
  progressive.progressive = 1;
  const struct Case {
    const char* name;
    bool tagged;      // the JPEG with metadata, else the plain photograph
    uint32_t target;  // 0: the floor alone
    bool atMost;
    AcceptedSettings settings;
    double minSsim;
  } cases[] = {
      {"nearest", false, 6 * 1024, false, {}, -1},
      {"at most, progressive", false, 9000, true, progressive, -1},
      {"metadata", true, 73000, false, {}, -1},
      {"floor with the target", false, 6 * 1024, false, {}, 0.5},
      {"floor alone", false, 0, false, {}, 0.95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document found = documentOf(c.tagged);
    int32_t quality = -1;
    bool fromTrial = false;
    if (c.target) {
      const FindReport report =
          findAndSave(kestrelModule(), window.handle(), &found, output, c.settings, c.target,
                      c.atMost, nullptr, true, c.minSsim, 3);
      ASSERT_TRUE(report.written) << report.error;
      quality = int32_t(qualityOfTargetIndex(report.chosen));
      fromTrial = report.fromTrial;
    } else {
      const FloorReport report =
          findQualityFloor(kestrelModule(), window.handle(), &found, output, c.settings, c.minSsim);
      ASSERT_TRUE(report.written) << report.error;
      quality = report.chosen;
      fromTrial = report.fromTrial;
    }
    EXPECT_TRUE(fromTrial) << "the module wrote the trial's file";
    Document plain = documentOf(c.tagged);
    AcceptedSettings chosen = c.settings;
    chosen.quality = quality;
    const std::string saved = folder / "plain.jpg";
    ASSERT_TRUE(saveDocument(kestrelModule(), window.handle(), &plain, saved, &chosen).succeeded());
    EXPECT_EQ(readWholeFile(output.c_str()), readWholeFile(saved.c_str()));
    EXPECT_EQ(readWholeFile(revertPathFor(output).c_str()),
              readWholeFile(revertPathFor(saved).c_str()));
    EXPECT_EQ(found.revertInfo, plain.revertInfo);
  }
  Document missed = testPhoto();
  const FindReport below = findAndSave(kestrelModule(), window.handle(), &missed, folder / "no.jpg",
                                       {}, 6 * 1024, false, nullptr, true, 0.99999);
  EXPECT_TRUE(below.belowFloor);
  EXPECT_FALSE(below.written);
  EXPECT_FALSE(below.sizing.fileKeptForSave);
}

// The test photo as one kind of document the host has, with one sample
// changed or not: RGB in memory, gray in memory (the photo's red channel), or
// RGB whose rows stay in a file of its own.
enum class PhotoKind { rgb, gray, rowsInFile };

Document photoAs(PhotoKind kind, bool changed, const ScratchFolder& folder) {
  Document photo = testPhoto();
  if (changed) photo.pixel(7, 5)[0] ^= 0x40;
  std::string error;
  if (kind == PhotoKind::gray) {
    Document gray;
    EXPECT_TRUE(gray.create(photo.width(), photo.height(), plugInModeGrayScale, 1, &error));
    for (int32_t y = 0; y < photo.height(); y++)
      for (int32_t x = 0; x < photo.width(); x++) *gray.pixel(x, y) = photo.pixel(x, y)[0];
    return gray;
  }
  if (kind == PhotoKind::rowsInFile) {
    const std::string path = folder / (changed ? "changed.ppm" : "photo.ppm");
    EXPECT_TRUE(writeNetpbm(path, photo, &error)) << error;
    Document rows;
    EXPECT_TRUE(openNetpbmRows(path, &rows, &error)) << error;
    return rows;
  }
  return photo;
}

// A file kept for the save is written only for its own image: the next save
// of another image (one pixel changed) with the same settings compresses that
// image, as a plain save does; a save of its own image writes the kept file,
// the bytes a plain save writes. For each kind of document the host has.
TEST_F(HostFind, AKeptFileIsNotWrittenForAnotherImage) {
  for (PhotoKind kind : {PhotoKind::rgb, PhotoKind::gray, PhotoKind::rowsInFile}) {
    SCOPED_TRACE(int(kind));
    std::vector<SizingPoint> round(1);
    round[0].keepFile = true;
    SizingSession session;
    const KeepFileDecision keep = [](const SizingPoint&) { return sizingSaveThisFile; };
    const Document measured = photoAs(kind, false, folder);
    ASSERT_TRUE(measureDocument(
                    kestrelModule(), window.handle(), measured, round,
                    [](std::vector<SizingPoint>&) { return false; }, &session, &keep)
                    .succeeded());
    ASSERT_TRUE(session.fileKeptForSave);
    const AcceptedSettings settings = round[0].settings;
    Document changed = photoAs(kind, true, folder);
    ASSERT_TRUE(
        saveDocument(kestrelModule(), window.handle(), &changed, output, &settings).succeeded());
    Document again = photoAs(kind, true, folder);
    const std::string plain = folder / "plain.jpg";
    ASSERT_TRUE(
        saveDocument(kestrelModule(), window.handle(), &again, plain, &settings).succeeded());
    EXPECT_EQ(readWholeFile(output.c_str()), readWholeFile(plain.c_str()));
    Document original = photoAs(kind, false, folder);
    const std::string kept = folder / "kept.jpg";
    ASSERT_TRUE(
        saveDocument(kestrelModule(), window.handle(), &original, kept, &settings).succeeded());
    EXPECT_NE(readWholeFile(output.c_str()), readWholeFile(kept.c_str()));
    // Measured again, the kept file is the one its own image's save writes.
    ASSERT_TRUE(measureDocument(
                    kestrelModule(), window.handle(), measured, round,
                    [](std::vector<SizingPoint>&) { return false; }, &session, &keep)
                    .succeeded());
    ASSERT_TRUE(session.fileKeptForSave);
    Document same = photoAs(kind, false, folder);
    const std::string fromKept = folder / "from-kept.jpg";
    ASSERT_TRUE(
        saveDocument(kestrelModule(), window.handle(), &same, fromKept, &settings).succeeded());
    EXPECT_EQ(readWholeFile(fromKept.c_str()), readWholeFile(kept.c_str()));
  }
}

// A host of the first version of the sizing extension knows no field after
// workersWhy: its request, right before a page that faults, is answered as
// before, the keepFile byte it leaves set read as nothing.
TEST_F(HostFind, AFirstVersionRequestIsAnsweredWithoutTheLaterFields) {
  std::vector<SizingPoint> round(1);
  SizingSession session;
  ASSERT_TRUE(measureDocument(
                  kestrelModule(), window.handle(), photo, round,
                  [](std::vector<SizingPoint>&) { return false; }, &session)
                  .succeeded());
  GuardedBuffer block(offsetof(SizingRequest, keepFile));
  auto* request = reinterpret_cast<SizingRequest*>(block.get());
  memset(request, 0, offsetof(SizingRequest, keepFile));
  SizingEntry entry = {};
  entry.quality = round[0].settings.quality;
  entry.smoothing = round[0].settings.smoothing;
  entry.optimizeHuffman = 1;
  entry.keepFile = 1;
  request->version = sizingRequestVersion1;
  request->entryCount = request->entryCapacity = 1;
  request->entries = &entry;
  HostSession host(kestrelModule(), window.handle());
  ASSERT_TRUE(host.setRevertInfo(photo.revertInfo));
  host.serveDocument(&photo);
  host.record().sizing = request;
  for (int16_t selector : {formatSelectorWritePrepare, formatSelectorWriteStart,
                           formatSelectorWriteContinue, formatSelectorWriteFinish})
    ASSERT_EQ(host.call(selector), noErr) << selectorName(selector);
  host.record().sizing = nullptr;
  EXPECT_EQ(entry.result, 0);
  EXPECT_EQ(entry.bytes, round[0].bytes);
  EXPECT_EQ(request->workersUsed, 1);
}

// A hard limit takes the bracket's lower end, never a file above the target,
// where the nearest size lies above it; a trial right on the target is kept.
TEST_F(HostFind, AtMostNeverWritesAFileAboveTheTarget) {
  const EngineSearch nearest = engineTargetSearch(photo, settingsWith(50, 10), 6 * 1024);
  ASSERT_GT(nearest.sizeAt(nearest.quality), 6 * 1024u) << "the nearest size lies above";
  const uint32_t sizeAt50 = nearest.sizeAt(50);
  const struct Case {
    uint32_t target;
    TargetOutcome outcome;
    size_t trials;
  } cases[] = {{6 * 1024, TargetBracketed, 7}, {sizeAt50, TargetExactHit, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const FindReport report = find(c.target, true);
    ASSERT_TRUE(report.written) << report.error;
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.trials.size(), c.trials);
    uint32_t best = 0;
    unsigned bestQuality = 0;
    for (const FindTrial& trial : report.trials) {
      if (trial.size <= c.target && trial.size >= best) {
        best = trial.size;
        bestQuality = trial.quality;
      }
    }
    EXPECT_EQ(qualityOfTargetIndex(report.chosen), bestQuality);
    EXPECT_EQ(readWholeFile(output.c_str()).size(), best);
    EXPECT_LE(best, c.target);
    EXPECT_EQ(folder.names().size(), 2u);
  }
}

// Nothing written, nothing left behind, the old output untouched: when no
// quality meets a hard limit, when a trial's save fails, and when the output
// is read-only (refused before any trial).
TEST_F(HostFind, FailureWritesNothing) {
  ASSERT_TRUE(writeFileContents(output, "old"));
  const FindReport impossible = find(100, true);
  EXPECT_FALSE(impossible.written);
  EXPECT_TRUE(impossible.error.empty()) << impossible.error;
  EXPECT_EQ(impossible.outcome, TargetBelowAll);
  EXPECT_EQ(impossible.chosen, targetIndexBelowAll);
  EXPECT_EQ(impossible.trials.size(), 6u);
  EXPECT_EQ(fileContents(output), "old");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.jpg"});

  Document cmyk;
  std::string error;
  ASSERT_TRUE(cmyk.create(16, 16, plugInModeCMYKColor, 4, &error)) << error;
  const FindReport failing =
      findAndSave(kestrelModule(), window.handle(), &cmyk, output, {}, 2000, false);
  EXPECT_FALSE(failing.written);
  EXPECT_NE(failing.error.find("the measures of the trials failed"), std::string::npos)
      << failing.error;
  EXPECT_EQ(fileContents(output), "old");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.jpg"});

  ASSERT_TRUE(SetFileAttributesW(widen(output).c_str(), FILE_ATTRIBUTE_READONLY));
  const FindReport readOnly = find(6 * 1024, false);
  EXPECT_FALSE(readOnly.written);
  EXPECT_NE(readOnly.error.find("is read-only"), std::string::npos) << readOnly.error;
  EXPECT_TRUE(readOnly.trials.empty());
  EXPECT_EQ(fileContents(output), "old");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out.jpg"});
}

// A batch find plans each file's trials within the file's part of the
// address space, which the files worked on at once share once the room kept
// for the process and the workers is left out: with parts that hold one
// trial each, three files at once are searched by one worker each and land
// where a single find lands; the address space given to one file alone lets
// its find have several workers where the machine has them.
TEST(HostBatchFind, TheFilesAtOnceShareTheAddressSpace) {
  ScratchFolder folder;
  Document photo = testPhoto();
  const EngineSearch single = engineTargetSearch(photo, settingsWith(50, 10), 6 * 1024);
  SizingRequestItem item;
  item.settings = settingsWith(50, 10);
  GrowingBuffer kept;
  item.keepFile = &kept;
  const ImageShape shape = {uint32_t(photo.width()), uint32_t(photo.height()), false};
  const uint64_t oneTrial = trialMemoryEstimate(shape, item);
  const uint64_t part = 2 * photo.byteCount() + oneTrial + oneTrial / 2;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const struct Case {
    unsigned jobs;
    uint64_t addressSpace;
    bool oneWorker;
  } cases[] = {{3, bytesBesideFiles(3) + 3 * part, true},
               {1, bytesBesideFiles(1) + 2 * photo.byteCount() + 8 * oneTrial, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs);
    BatchOptions options;
    options.find = true;
    options.targetBytes = 6 * 1024;
    options.jobs = c.jobs;
    options.addressSpace = c.addressSpace;
    options.outDir = folder / ("out" + std::to_string(c.jobs));
    for (const char* name : {"a", "b", "c"}) {
      const std::string input = folder / (std::string(name) + ".ppm");
      CopyFileW(widen(testImage("testorig.ppm")).c_str(), widen(input).c_str(), FALSE);
      options.inputs.push_back(input);
    }
    std::vector<FileOutcome> outcomes;
    EXPECT_EQ(runBatch(kestrelModule(), options, &outcomes), 0);
    ASSERT_EQ(outcomes.size(), 3u);
    for (const FileOutcome& outcome : outcomes) {
      EXPECT_TRUE(outcome.written) << outcome.error;
      EXPECT_EQ(outcome.quality, int(single.quality));
      if (c.oneWorker || system.dwNumberOfProcessors == 1)
        EXPECT_EQ(outcome.trialWorkers, 1);
      else
        EXPECT_GT(outcome.trialWorkers, 1);
    }
  }
}

// The files worked on at once share the processors too: each module copy
// counts them all as its own, so as many finds at once as there are
// processors get one worker each (where one file alone gets several, see
// above), and land where a single find lands.
TEST(HostBatchFind, TheFilesAtOnceShareTheProcessors) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  if (system.dwNumberOfProcessors < 2) GTEST_SKIP() << "one processor: one worker anyway";
  ScratchFolder folder;
  Document photo = testPhoto();
  const EngineSearch single = engineTargetSearch(photo, settingsWith(50, 10), 6 * 1024);
  BatchOptions options;
  options.find = true;
  options.targetBytes = 6 * 1024;
  options.jobs = system.dwNumberOfProcessors;
  options.addressSpace = 1ull << 30;
  options.outDir = folder / "out";
  for (unsigned i = 0; i < options.jobs; i++) {
    const std::string input = folder / ("photo" + std::to_string(i) + ".ppm");
    CopyFileW(widen(testImage("testorig.ppm")).c_str(), widen(input).c_str(), FALSE);
    options.inputs.push_back(input);
  }
  std::vector<FileOutcome> outcomes;
  EXPECT_EQ(runBatch(kestrelModule(), options, &outcomes), 0);
  ASSERT_EQ(outcomes.size(), options.jobs);
  for (const FileOutcome& outcome : outcomes) {
    EXPECT_TRUE(outcome.written) << outcome.error;
    EXPECT_EQ(outcome.quality, int(single.quality));
    EXPECT_EQ(outcome.trialWorkers, 1);
  }
}

TEST(HostFindTarget, SizesAreBytesKilobytesOrMegabytesInEitherCount) {
  const struct Case {
    const char* text;
    bool valid;
    uint32_t bytes;
  } cases[] = {
      {"500000", true, 500000},
      {"200K", true, 204800},
      {"200k", true, 204800},
      {"1M", true, 1048576},
      {"4194303K", true, 4294966272u},
      {"0", false, 0},
      {"0K", false, 0},
      {"", false, 0},
      {"-5", false, 0},
      {" 5", false, 0},
      {"12X", false, 0},
      {"5KB", true, 5000},
      {"5kB", true, 5000},
      {"5KiB", true, 5120},
      {"2MB", true, 2000000},
      {"2MiB", true, 2097152},
      {"0.5M", true, 524288},
      {"1.5K", true, 1536},
      {"0.0004", false, 0},
      {"0.6", true, 1},
      {"12B", true, 12},
      {"5Kb", false, 0},
      {"5kb", false, 0},
      {"1.2.3K", false, 0},
      {"5.", false, 0},
      {"5.K", false, 0},
      {"K", false, 0},
      {"4194304K", false, 0},
      {"4096M", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t bytes = 7;
    EXPECT_EQ(parseTargetSize(c.text, &bytes), c.valid);
    EXPECT_EQ(bytes, c.valid ? c.bytes : 7u);
  }
}

// What kestrel-host.exe printed for its trials: quality and size, in order.
Trials printedTrials(const std::string& output) {
  Trials trials;
  size_t at = 0;
  while ((at = output.find("  trial ", at)) != std::string::npos) {
    unsigned number, quality;
    unsigned long size;
    if (sscanf(output.c_str() + at, "  trial %u: quality %u gives %lu bytes", &number, &quality,
               &size) == 3)
      trials.push_back({quality, uint32_t(size)});
    at++;
  }
  return trials;
}

std::string qualityAndSize(unsigned quality, uint32_t size) {
  return "quality " + std::to_string(quality) + " gives " + std::to_string(size) + " bytes";
}

// The program under a name that the ANSI code page cannot spell (its trials
// beside it too), for both rules: the trials are the module's, the bracket
// and the choice are printed, and the chosen trial is the file.
TEST(HostFindProgram, PrintsTheTrialsTheBracketAndTheChoiceAndWritesTheChosenFile) {
  const uint32_t target = 6 * 1024;
  Document photo = testPhoto();
  const EngineSearch module = engineTargetSearch(photo, settingsWith(50, 10), target);
  unsigned lower = 0, upper = 100;
  for (const auto& trial : module.trials) {
    if (trial.second < target) lower = std::max(lower, trial.first);
    if (trial.second > target) upper = std::min(upper, trial.first);
  }
  ASSERT_EQ(upper, lower + 1);
  const struct Case {
    const char* option;
    unsigned chosen;
  } cases[] = {{"", module.quality}, {" --at-most", lower}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ScratchFolder folder;
    const std::string output = folder / "Привет.jpg";
    const ProgramRun run = runHost("--unattended find " + inQuotes(testImage("testorig.ppm")) +
                                   " " + inQuotes(output) + " --target 6K" + c.option);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(printedTrials(run.output), module.trials) << run.output;
    EXPECT_TRUE(contains(run.output, "bracket: " + qualityAndSize(lower, module.sizeAt(lower))))
        << run.output;
    EXPECT_TRUE(contains(run.output, ", " + qualityAndSize(upper, module.sizeAt(upper))))
        << run.output;
    EXPECT_TRUE(contains(run.output,
                         "the nearest size is quality " + std::to_string(module.quality) + "\n"))
        << run.output;
    if (*c.option) {
      EXPECT_TRUE(contains(run.output, "at most the target: quality " + std::to_string(lower)))
          << run.output;
    }
    const uint32_t size = module.sizeAt(c.chosen);
    EXPECT_TRUE(contains(run.output, "wrote " + output + " at quality " + std::to_string(c.chosen) +
                                         ": " + std::to_string(size) + " bytes"))
        << run.output;
    EXPECT_EQ(sizeOf(output), size);
    if (*c.option) {
      EXPECT_LE(sizeOf(output), target);
    }
    EXPECT_EQ(fileContents(revertPathFor(output)).size(), 32u)
        << "the record and its tie to the file";
    EXPECT_EQ(sorted(folder.names()),
              (std::vector<std::string>{"Привет.jpg", "Привет.jpg.revert"}));
  }
}

TEST(HostFindProgram, TargetTooSmallForAtMostFailsAndWritesNothing) {
  ScratchFolder folder;
  const std::string output = folder / "日本語.jpg";
  const ProgramRun run = runHost("--unattended find " + inQuotes(testImage("testorig.ppm")) + " " +
                                 inQuotes(output) + " --target 100 --at-most");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_TRUE(contains(run.output, "even quality 0 is above the target")) << run.output;
  EXPECT_TRUE(contains(
      run.output, "no quality gives a file of at most 100 bytes: " + output + " was not written"))
      << run.output;
  EXPECT_TRUE(folder.names().empty()) << folder.names().front();
}

}  // namespace
