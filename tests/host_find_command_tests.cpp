// The host's find command through the built Kestrel4.dll: its trials are the
// module's own search (the same qualities, and sizes equal to what the
// module's measuring run counts), the nearest size or the hard limit is kept
// as the output with its record, and a target no quality meets, or a trial
// that fails, writes nothing and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/CompressionJob.h"
#include "engine/TargetSearch.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "helpers/SettingsCases.h"
#include "helpers/StoredRecord.h"
#include "host/FindCommand.h"
#include "host/HostWindow.h"
#include "host/Netpbm.h"
#include "host/RevertStore.h"

namespace {

struct Trial {
  unsigned quality;
  uint32_t size;
  bool operator==(const Trial& other) const {
    return quality == other.quality && size == other.size;
  }
};

// What a find printed and did.
struct FindRun {
  int status = -1;
  std::string text;
  std::vector<Trial> trials;  // as printed
};

class NoProgress : public SearchProgress {
 public:
  void showProgress(double, double) override {}
};

class HostFind : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
    ASSERT_TRUE(kestrelModule().loaded());
    output = std::string(scratch.path()) + ".jpg";
  }
  void TearDown() override {
    DeleteFileA(output.c_str());
    DeleteFileA(revertPathFor(output).c_str());
  }

  FindRun find(uint32_t target, bool atMost, const AcceptedSettings& settings = {}) {
    FindOptions options;
    options.targetBytes = target;
    options.atMost = atMost;
    FILE* out = tmpfile();
    EXPECT_NE(out, nullptr);
    FindRun run;
    run.status =
        findAndSave(kestrelModule(), window.handle(), &photo, output, settings, options, out);
    rewind(out);
    char line[512];
    while (fgets(line, sizeof line, out)) {
      run.text += line;
      Trial trial;
      unsigned long size;
      int number;
      if (sscanf(line, "  trial %d: quality %u gives %lu bytes", &number, &trial.quality, &size) ==
          3) {
        trial.size = uint32_t(size);
        run.trials.push_back(trial);
      }
    }
    fclose(out);
    return run;
  }

  // The module's own search over the same pixels and settings, its trials and
  // the quality it settles on.
  std::pair<std::vector<Trial>, unsigned> moduleSearch(uint32_t target,
                                                       const CompressionSettings& settings) {
    CompressionJob job(photo.width(), photo.height(), photo.samples(), photo.width() * 3, nullptr,
                       0);
    applySettings(job, settings);
    job.setMode(RunMeasure);
    TargetSearch search;
    search.setJob(&job);
    search.begin(target);
    NoProgress progress;
    std::vector<Trial> trials;
    search.search(progress, [&](unsigned quality) {
      trials.push_back({quality, search.measureQuality(quality)});
      return trials.back().size;
    });
    return {trials, qualityOfTargetIndex(search.probe)};
  }

  // The trials' files and their records, and any partial save, beside the output.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((output + "?*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      const std::string name = data.cFileName;
      if (name.find(".find") != std::string::npos || name.find(".part") != std::string::npos)
        found.push_back(name);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
  }

  Document photo;
  HostWindow window;
  ScratchFile scratch;
  std::string output;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const FindRun run = find(c.target, false, c.settings);
    ASSERT_EQ(run.status, 0) << run.text;
    const auto module = moduleSearch(c.target, c.moduleSettings);
    EXPECT_EQ(run.trials, module.first) << run.text;
    EXPECT_TRUE(contains(run.text, "the nearest size is quality " + std::to_string(module.second)))
        << run.text;
    EXPECT_TRUE(contains(run.text, "bracket: quality ")) << run.text;

    const std::vector<uint8_t> written = readWholeFile(output.c_str());
    uint32_t chosenSize = 0;
    for (const Trial& trial : run.trials)
      if (trial.quality == module.second) chosenSize = trial.size;
    EXPECT_EQ(written.size(), chosenSize);
    DecodedJpeg decoded;
    EXPECT_TRUE(decodeJpeg(written.data(), written.size(), &decoded)) << decoded.error;
    EXPECT_EQ(decoded.progressive, c.settings.progressive != 0);
    StoredOptions record = {};
    ASSERT_TRUE(storedOptionsOf(readWholeFile(revertPathFor(output).c_str()), &record));
    EXPECT_EQ(record.quality, module.second);
    EXPECT_EQ(record.progressive, c.settings.progressive);
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  }
}

// A hard limit takes the bracket's lower end, never a file above the target,
// here where the nearest size lies above it.
TEST_F(HostFind, AtMostNeverWritesAFileAboveTheTarget) {
  const uint32_t target = 6 * 1024;
  const FindRun run = find(target, true);
  ASSERT_EQ(run.status, 0) << run.text;
  const auto module = moduleSearch(target, settingsWith(50, 10));
  ASSERT_EQ(run.trials, module.first);
  uint32_t best = 0;
  unsigned bestQuality = 0;
  for (const Trial& trial : run.trials) {
    if (trial.size <= target && trial.size >= best) {
      best = trial.size;
      bestQuality = trial.quality;
    }
  }
  EXPECT_TRUE(contains(run.text, "at most the target: quality " + std::to_string(bestQuality)))
      << run.text;
  EXPECT_EQ(readWholeFile(output.c_str()).size(), best);
  EXPECT_LE(best, target);
  EXPECT_NE(bestQuality, module.second) << "the nearest size is another quality";
  EXPECT_TRUE(leftovers().empty());
}

// Nothing written, nothing left behind, the old output untouched: when no
// quality meets a hard limit, and when a trial's save fails.
TEST_F(HostFind, FailureWritesNothing) {
  ASSERT_TRUE(writeWholeFile(output, "old", 3));
  const FindRun impossible = find(100, true);
  EXPECT_EQ(impossible.status, 1);
  EXPECT_TRUE(contains(impossible.text, "no quality gives a file of at most 100 bytes"))
      << impossible.text;
  EXPECT_EQ(impossible.trials.size(), 6u);
  EXPECT_EQ(readWholeFile(output.c_str()).size(), 3u);
  EXPECT_TRUE(leftovers().empty());

  std::string error;
  ASSERT_TRUE(photo.create(16, 16, plugInModeCMYKColor, 4, &error)) << error;
  const FindRun failing = find(2000, false);
  EXPECT_EQ(failing.status, 1);
  EXPECT_TRUE(contains(failing.text, "the batch save at quality 50 failed")) << failing.text;
  EXPECT_TRUE(contains(failing.text, "nothing was written")) << failing.text;
  EXPECT_EQ(readWholeFile(output.c_str()).size(), 3u);
  EXPECT_TRUE(leftovers().empty());
}

TEST(HostFindTarget, SizesAreBytesKilobytesOrMegabytes) {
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
      {"", false, 0},
      {"-5", false, 0},
      {" 5", false, 0},
      {"12X", false, 0},
      {"5KB", false, 0},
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

}  // namespace
