// The settings table's one clamp, met through every way a quality or a
// smoothing comes in: the setters, a document's stored record (both writes
// that read it, the banded one and the job's), a sizing request and the
// preset file. A negative number and one above 100 become 100 on each, as the
// sizing request's documentation promises. And the table's places: each
// setting round-trips through the stored record and a sizing entry at the
// place the record's and the request's own fields say.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/HostApi.h"
#include "engine/settings/SettingsTable.h"
#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFolder.h"
#include "helpers/SmallJobTest.h"
#include "host/AlertWatcher.h"
#include "host/CommandLine.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"
#include "host/Netpbm.h"
#include "host/SizingClient.h"
#include "persist/PresetFile.h"
#include "shell/StoredOptions.h"

namespace {

// The values fed on every path, each with the value the one rule gives.
struct Fed {
  int32_t value;
  uint8_t expected;
};
const Fed fedValues[] = {{-5, 100}, {-1, 100}, {150, 100}, {101, 100}, {100, 100}, {37, 37}};

// Which of the two percentages a case feeds.
struct Percent {
  const char* name;
  int32_t AcceptedSettings::*accepted;
  uint8_t CompressionSettings::*field;
};
const Percent percents[] = {
    {"quality", &AcceptedSettings::quality, &CompressionSettings::quality},
    {"smoothing", &AcceptedSettings::smoothing, &CompressionSettings::smoothing},
};

class SettingsClamp : public SmallJobTest {};

TEST_F(SettingsClamp, SettersGiveTheOneRule) {
  for (const Percent& percent : percents) {
    for (const Fed& fed : fedValues) {
      SCOPED_TRACE(std::string(percent.name) + " " + std::to_string(fed.value));
      auto job = makeJob();
      job->set(settingRow(percent.field), static_cast<unsigned>(fed.value));
      EXPECT_EQ(job->settings().*percent.field, fed.expected);
      auto named = makeJob();
      if (percent.field == &CompressionSettings::quality)
        named->setQuality(static_cast<unsigned>(fed.value));
      else
        named->setSmoothing(static_cast<unsigned>(fed.value));
      EXPECT_EQ(named->settings().*percent.field, fed.expected);
    }
  }
}

TEST_F(SettingsClamp, StoredRecordAndSizingEntryGiveTheOneRule) {
  for (const Percent& percent : percents) {
    for (const Fed& fed : fedValues) {
      SCOPED_TRACE(std::string(percent.name) + " " + std::to_string(fed.value));
      StoredOptions record = {};
      const SettingRow& row = settingRow(percent.field);
      memcpy(reinterpret_cast<uint8_t*>(&record) + row.stored.offset, &fed.value, 4);
      EXPECT_EQ(storedSettings(reinterpret_cast<const uint8_t*>(&record)).*percent.field,
                fed.expected);
      SizingEntry entry = {};
      (percent.field == &CompressionSettings::quality ? entry.quality : entry.smoothing) =
          fed.value;
      EXPECT_EQ(sizingSettings(entry).*percent.field, fed.expected);
    }
  }
}

// The reader's bytes are unsigned: 251 is what a -5 stored in a byte reads as.
TEST(SettingsClampPresetFile, ReaderGivesTheOneRule) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.valid());
  const std::string path = folder / "Ks4preffile.dat";
  const uint8_t values[] = {251, 255, 150, 101, 100, 37};
  std::vector<uint8_t> file = {'K', 'e', 's', 't', 'r', 'e', 'l',
                               '4', '0', '0', 'P', 'r', 'e', 'f'};
  file.push_back(uint8_t(sizeof values));
  file.push_back(0);
  for (uint8_t value : values) {
    std::vector<uint8_t> record(262, 0);
    record[256] = value;  // quality
    record[257] = value;  // smoothing
    record[259] = 1;      // optimizeHuffman
    file.insert(file.end(), record.begin(), record.end());
  }
  ASSERT_TRUE(writeWholeFile(path, file.data(), file.size()));
  std::unique_ptr<PresetList> list = readPresetFile(path);
  ASSERT_EQ(list->count(), sizeof values);
  for (unsigned i = 0; i < list->count(); i++) {
    SCOPED_TRACE(int(values[i]));
    const uint8_t expected = values[i] > 100 ? 100 : values[i];
    EXPECT_EQ(list->at(i)->settings.quality, expected);
    EXPECT_EQ(list->at(i)->settings.smoothing, expected);
  }
}

// Through the built module: the files a save writes from a record holding the
// fed value, and the sizes a sizing request answers for it, are those of the
// rule's value, and differ from those of 0, the other rule once met here.
class SettingsClampModule : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.valid()); }

  static Document photo() {
    Document document;
    std::string error;
    EXPECT_TRUE(readNetpbm(testImage("testorig.ppm"), &document, &error)) << error;
    return document;
  }

  std::vector<uint8_t> saved(const AcceptedSettings& settings) {
    Document document = photo();
    const std::string path = folder / ("out" + std::to_string(saves++) + ".jpg");
    EXPECT_TRUE(
        saveDocument(kestrelModule(), window.handle(), &document, path, &settings, nullptr, false)
            .succeeded());
    return fileBytes(path);
  }

  HostWindow window;
  AlertWatcher alerts;
  ScratchFolder folder;
  int saves = 0;
};

TEST_F(SettingsClampModule, SavesFromTheStoredRecordGiveTheOneRule) {
  for (const Percent& percent : percents) {
    // Huffman optimisation off takes the banded write, on the job's.
    for (uint8_t huffman : {0, 1}) {
      AcceptedSettings base;
      base.optimizeHuffman = huffman;
      AcceptedSettings zero = base;
      zero.*percent.accepted = 0;
      AcceptedSettings full = base;
      full.*percent.accepted = 100;
      const std::vector<uint8_t> atZero = saved(zero);
      const std::vector<uint8_t> atFull = saved(full);
      ASSERT_FALSE(atFull.empty());
      ASSERT_NE(atZero, atFull);
      for (int32_t value : {-5, 150}) {
        SCOPED_TRACE(std::string(percent.name) + " " + std::to_string(value) + " huffman " +
                     std::to_string(huffman));
        AcceptedSettings fed = base;
        fed.*percent.accepted = value;
        EXPECT_EQ(saved(fed), atFull);
      }
    }
  }
}

TEST_F(SettingsClampModule, SizingRequestGivesTheOneRule) {
  for (const Percent& percent : percents) {
    SCOPED_TRACE(percent.name);
    const int32_t values[] = {0, 100, -5, -1, 150, 101};
    std::vector<SizingPoint> round(sizeof values / sizeof values[0]);
    for (size_t i = 0; i < round.size(); i++) round[i].settings.*percent.accepted = values[i];
    SizingSession session;
    const Document document = photo();
    const SequenceReport report = measureDocument(
        kestrelModule(), window.handle(), document, round,
        [](std::vector<SizingPoint>&) { return false; }, &session);
    ASSERT_TRUE(report.succeeded()) << report.hostError;
    for (const SizingPoint& point : round) ASSERT_EQ(point.result, 0);
    ASSERT_NE(round[0].bytes, round[1].bytes);
    for (size_t i = 2; i < round.size(); i++) {
      SCOPED_TRACE(values[i]);
      EXPECT_EQ(round[i].bytes, round[1].bytes);
    }
  }
}

// Each setting's row names the place the record's and the request's own
// fields have; a record with every bit but the settings' set keeps them.
TEST(SettingsTable, StoredRecordAndSizingEntryPlacesAreTheFieldsOwn) {
  CompressionSettings settings;
  settings.quality = 77;
  settings.smoothing = 33;
  settings.betterImage = 1;
  settings.optimizeHuffman = 0;
  settings.progressive = 1;
  settings.smoothRegion = Back;
  StoredOptions record;
  memset(&record, 0xA5, sizeof record);
  storeSettings(reinterpret_cast<uint8_t*>(&record), settings);
  EXPECT_EQ(record.quality, 77);
  EXPECT_EQ(record.smoothing, 33);
  EXPECT_EQ(record.betterImage, 1);
  EXPECT_EQ(record.optimizeHuffman, 0);
  EXPECT_EQ(record.progressive, 1);
  EXPECT_EQ(record.smoothRegion, Back);
  EXPECT_EQ(record.needsDialog, 0xA5);
  EXPECT_EQ(record.fromFile, 0xA5);
  EXPECT_EQ(record.savedChoices, 0xA5);
  const CompressionSettings back = storedSettings(reinterpret_cast<const uint8_t*>(&record));
  EXPECT_EQ(memcmp(&back, &settings, sizeof settings), 0);

  SizingEntry entry = {};
  putSizingSettings(&entry, settings);
  EXPECT_EQ(entry.quality, 77);
  EXPECT_EQ(entry.smoothing, 33);
  EXPECT_EQ(entry.betterImage, 1);
  EXPECT_EQ(entry.optimizeHuffman, 0);
  EXPECT_EQ(entry.progressive, 1);
  EXPECT_EQ(entry.smoothRegion, Back);
  EXPECT_EQ(entry.withMeasures, 0);
  const CompressionSettings fromEntry = sizingSettings(entry);
  EXPECT_EQ(memcmp(&fromEntry, &settings, sizeof settings), 0);
}

TEST(SettingsTable, SwitchesAndRegionsClampAsTheSettersDo) {
  CompressionSettings odd;
  odd.betterImage = 7;
  odd.optimizeHuffman = 0;
  odd.progressive = 255;
  odd.smoothRegion = 3;
  const CompressionSettings clamped = clampedSettings(odd, true);
  EXPECT_EQ(clamped.betterImage, 1);
  EXPECT_EQ(clamped.optimizeHuffman, 0);
  EXPECT_EQ(clamped.progressive, 1);
  EXPECT_EQ(clamped.smoothRegion, Both);
  odd.smoothRegion = Fore;
  EXPECT_EQ(clampedSettings(odd, true).smoothRegion, Fore);
  EXPECT_EQ(clampedSettings(odd, false).smoothRegion, Both);
}

// The smaller-file switch lives in bit 7 of byte 2, beside the original
// file's flags (bits 0 to 2), which it leaves alone; records written before it
// existed hold 0 there and read as off.
TEST(SettingsTable, SmallerFileIsBit7OfByte2AndOldRecordsReadOff) {
  StoredOptions old = {};
  old.originalFlags = originalProgressive | originalFullColour | originalExact;
  old.quality = 80;
  old.optimizeHuffman = 1;
  EXPECT_EQ(storedSettings(reinterpret_cast<const uint8_t*>(&old)).smallerFile, 0);

  CompressionSettings settings;
  settings.smallerFile = 1;
  StoredOptions record = old;
  storeSettings(reinterpret_cast<uint8_t*>(&record), settings);
  EXPECT_EQ(record.originalFlags, 0x80 | old.originalFlags);
  EXPECT_EQ(storedSettings(reinterpret_cast<const uint8_t*>(&record)).smallerFile, 1);
  settings.smallerFile = 0;
  storeSettings(reinterpret_cast<uint8_t*>(&record), settings);
  EXPECT_EQ(record.originalFlags, old.originalFlags);

  // A host that knows nothing of the field leaves it 0.
  SizingEntry entry = {};
  EXPECT_EQ(sizingSettings(entry).smallerFile, 0);
  entry.smallerFile = 1;
  EXPECT_EQ(sizingSettings(entry).smallerFile, 1);
}

// 4:2:2 lives in bit 6 of byte 2, beside the original file's flags and the
// smaller-file bit, which it leaves alone. Records and requests written before
// it existed hold 0 there and read as they did: 4:2:0, or 4:4:4 with
// betterImage; with betterImage the bit is 4:4:4's all the same.
TEST(SettingsTable, Sampling422IsBit6OfByte2AndOldRecordsReadAsBefore) {
  const struct Case {
    uint8_t betterImage;
    bool bit6;
    ColourSampling expected;
  } cases[] = {{0, false, ColourSampling::yuv420},
               {1, false, ColourSampling::yuv444},
               {0, true, ColourSampling::yuv422},
               {1, true, ColourSampling::yuv444}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.betterImage) * 10 + int(c.bit6));
    StoredOptions record = {};
    record.originalFlags = originalProgressive | originalExact | 0x80 | (c.bit6 ? 0x40 : 0);
    record.betterImage = c.betterImage;
    record.quality = 80;
    const CompressionSettings read = storedSettings(reinterpret_cast<const uint8_t*>(&record));
    EXPECT_EQ(colourSampling(read), c.expected);
    EXPECT_EQ(read.sampling422, c.expected == ColourSampling::yuv422 ? 1 : 0);
    EXPECT_EQ(read.smallerFile, 1);
    SizingEntry entry = {};
    entry.betterImage = c.betterImage;
    entry.sampling422 = c.bit6 ? 1 : 0;
    EXPECT_EQ(colourSampling(sizingSettings(entry)), c.expected);
  }
  StoredOptions record = {};
  record.originalFlags = originalProgressive | originalFullColour | originalExact | 0x80;
  CompressionSettings settings;
  settings.smallerFile = 1;
  settings.sampling422 = 1;
  storeSettings(reinterpret_cast<uint8_t*>(&record), settings);
  EXPECT_EQ(record.originalFlags,
            0x40 | originalProgressive | originalFullColour | originalExact | 0x80);
  settings.sampling422 = 0;
  storeSettings(reinterpret_cast<uint8_t*>(&record), settings);
  EXPECT_EQ(record.originalFlags, originalProgressive | originalFullColour | originalExact | 0x80);
  // The preset file's records stay as they are: no preset byte for it.
  EXPECT_LT(settingRow(&CompressionSettings::sampling422).presetByte, 0);
  EXPECT_EQ(sizeof(PresetRecord), 262u);
}

// --sampling on every command that saves or measures, and --better-image as
// 444: the record a batch save hands the module and the entries of a sizing
// request carry the sampling; a different sampling beside --better-image,
// an unknown one and --sampling beside --lossless are usage errors.
TEST(SettingsTable, SamplingFlagReachesTheRecordAndTheRequestOfEveryCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {"save", "in.ppm", "out.jpg"},
      {"save", "a.ppm", "b.ppm", "--out-dir", "d"},
      {"find", "in.ppm", "out.jpg", "--target", "5K"},
      {"find", "in.ppm", "out.jpg", "--min-ssim", "0.9"},
      {"find", "a.ppm", "b.ppm", "--out-dir", "d", "--target", "5K"},
      {"estimate", "in.ppm"},
      {"curve", "in.ppm", "--csv", "c.csv"},
  };
  const struct Given {
    std::vector<std::string> flags;
    ColourSampling expected;
  } givens[] = {
      {{}, ColourSampling::yuv420},
      {{"--sampling", "420"}, ColourSampling::yuv420},
      {{"--sampling", "422"}, ColourSampling::yuv422},
      {{"--sampling", "444"}, ColourSampling::yuv444},
      {{"--better-image"}, ColourSampling::yuv444},
      {{"--better-image", "--sampling", "444"}, ColourSampling::yuv444},
  };
  for (const std::vector<std::string>& command : commands) {
    for (const Given& given : givens) {
      std::vector<std::string> arguments = command;
      arguments.insert(arguments.end(), given.flags.begin(), given.flags.end());
      std::string trace;
      for (const std::string& argument : arguments) trace += argument + " ";
      SCOPED_TRACE(trace);
      ProgramOptions options;
      ASSERT_EQ(parseArguments(arguments, &options), -1);
      const std::vector<uint8_t> record = forgedRecord(options.accepted, {});
      EXPECT_EQ(colourSampling(storedSettings(record.data())), given.expected);
      SizingEntry entry = {};
      putEntrySettings(&entry, options.accepted);
      EXPECT_EQ(colourSampling(sizingSettings(entry)), given.expected);
    }
  }
  const std::vector<std::vector<std::string>> refused = {
      {"save", "in.ppm", "out.jpg", "--sampling", "411"},
      {"save", "in.ppm", "out.jpg", "--sampling"},
      {"save", "in.ppm", "out.jpg", "--sampling", "422", "--better-image"},
      {"save", "in.ppm", "out.jpg", "--better-image", "--sampling", "420"},
      {"save", "in.jpg", "out.jpg", "--lossless", "--sampling", "422"},
      {"open", "in.jpg", "out.ppm", "--sampling", "422"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    SCOPED_TRACE(arguments[arguments.size() - 1]);
    ProgramOptions options;
    EXPECT_EQ(parseArguments(arguments, &options), int(exitUsage));
  }
}

// --smaller on every command that saves or measures: the host's settings,
// the record a batch save hands the module and the entries of a sizing
// request carry it, and the module's table reads it back from both.
TEST(SettingsTable, SmallerFlagReachesTheRecordAndTheRequestOfEveryCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {"save", "in.ppm", "out.jpg", "--smaller"},
      {"save", "a.ppm", "b.ppm", "--out-dir", "d", "--smaller"},
      {"find", "in.ppm", "out.jpg", "--target", "5K", "--smaller"},
      {"find", "in.ppm", "out.jpg", "--min-ssim", "0.9", "--smaller"},
      {"find", "a.ppm", "b.ppm", "--out-dir", "d", "--target", "5K", "--smaller"},
      {"estimate", "in.ppm", "--smaller"},
      {"curve", "in.ppm", "--smaller", "--csv", "c.csv"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[command.size() - 1]);
    for (bool given : {false, true}) {
      std::vector<std::string> arguments = command;
      if (!given)
        arguments.erase(std::find(arguments.begin(), arguments.end(), std::string("--smaller")));
      ProgramOptions options;
      ASSERT_EQ(parseArguments(arguments, &options), -1);
      EXPECT_EQ(options.accepted.smallerFile, given ? 1 : 0);
      const std::vector<uint8_t> record = forgedRecord(options.accepted, {});
      EXPECT_EQ(storedSettings(record.data()).smallerFile, given ? 1 : 0);
      SizingEntry entry = {};
      putEntrySettings(&entry, options.accepted);
      EXPECT_EQ(entry.smallerFile, given ? 1 : 0);
      EXPECT_EQ(sizingSettings(entry).smallerFile, given ? 1 : 0);
    }
  }
}

}  // namespace
