// The preset file on real files: its byte layout built here independently,
// damaged files, the clamps of the reader, the path taken from a command line,
// and a writer that never leaves the old file cut short.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/Owners.h"
#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFolder.h"
#include "helpers/Thrown.h"
#include "persist/PresetFile.h"

namespace {

struct StoredRecord {
  std::string name;
  uint8_t settings[6];
};

std::vector<uint8_t> recordBytes(const StoredRecord& record) {
  std::vector<uint8_t> bytes(262, 0);
  memcpy(bytes.data(), record.name.data(), record.name.size() < 256 ? record.name.size() : 256);
  memcpy(bytes.data() + 256, record.settings, 6);
  return bytes;
}

// A file with the magic, a count and the records; `count` may differ from the
// number of records to describe a damaged file.
std::vector<uint8_t> fileImage(unsigned count, const std::vector<StoredRecord>& records,
                               const char* magic = "Kestrel400Pref") {
  std::vector<uint8_t> bytes(magic, magic + 14);
  bytes.push_back(static_cast<uint8_t>(count & 0xFF));
  bytes.push_back(static_cast<uint8_t>(count >> 8));
  for (const StoredRecord& record : records) {
    const std::vector<uint8_t> one = recordBytes(record);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

std::vector<uint8_t> settingsOf(const PresetRecord& record) {
  const PresetSettings& s = record.settings;
  return {s.quality, s.smoothing, s.betterImage, s.optimizeHuffman, s.progressive, s.smoothRegion};
}

std::unique_ptr<PresetRecord> makeRecord(const char* name, uint8_t quality) {
  auto record = std::make_unique<PresetRecord>();
  snprintf(record->name, sizeof record->name, "%s", name);
  record->settings.quality = quality;
  record->settings.progressive = 1;
  return record;
}

class PresetFileTest : public testing::Test {
 protected:
  PresetFileTest() : path(folder.file("Ks4preffile.dat")) { EXPECT_TRUE(folder.valid()); }

  // Reads the file, answering the code thrown (0 when none) and the list.
  ErrorCode read(std::unique_ptr<PresetList>* list) {
    return codeThrownBy([&] { *list = readPresetFile(path); });
  }

  ScratchFolder folder;
  std::string path;
};

TEST_F(PresetFileTest, RecordsReadInFileOrderWithTheirSettings) {
  ASSERT_TRUE(writeBytes(path, fileImage(3, {{"P", {20, 30, 1, 0, 1, 2}},
                                             {"Q", {40, 0, 0, 1, 0, 1}},
                                             {"R", {100, 100, 1, 1, 1, 0}}})));
  std::unique_ptr<PresetList> list;
  ASSERT_EQ(read(&list), 0);
  ASSERT_EQ(list->count(), 3u);
  EXPECT_STREQ(list->at(0)->name, "P");
  EXPECT_STREQ(list->at(1)->name, "Q");
  EXPECT_STREQ(list->at(2)->name, "R");
  EXPECT_EQ(settingsOf(*list->at(0)), (std::vector<uint8_t>{20, 30, 1, 0, 1, 2}));
  EXPECT_EQ(settingsOf(*list->at(1)), (std::vector<uint8_t>{40, 0, 0, 1, 0, 1}));
  EXPECT_EQ(settingsOf(*list->at(2)), (std::vector<uint8_t>{100, 100, 1, 1, 1, 0}));
}

// What a damaged, foreign or missing file gives: a code and never a list.
TEST_F(PresetFileTest, DamagedFilesFailWholeOrReadEmpty) {
  const StoredRecord one = {"one", {50, 10, 0, 1, 0, 0}};
  std::vector<uint8_t> cutRecord = fileImage(2, {one, one});
  cutRecord.resize(cutRecord.size() - 1);
  const std::vector<uint8_t> cutCount = {'K', 'e', 's', 't', 'r', 'e', 'l', '4',
                                         '0', '0', 'P', 'r', 'e', 'f', 1};
  const std::vector<uint8_t> cutMagic = {'K', 'e', 's', 't', 'r', 'e', 'l'};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ErrorCode expected;
  } cases[] = {
      {"exactly 16 bytes, count 0", fileImage(0, {}), 0},
      {"a count promising more records than there are", fileImage(3, {one, one}), errEndOfFile},
      {"the last record cut short", cutRecord, errEndOfFile},
      {"the count cut short", cutCount, errEndOfFile},
      {"the magic cut short", cutMagic, errEndOfFile},
      {"an empty file", {}, errEndOfFile},
      {"the magic in other letter case", fileImage(1, {one}, "kestrel400pref"), errBadFormat},
      {"one letter of the magic wrong", fileImage(1, {one}, "Kestrel400Prex"), errBadFormat},
      {"the magic with other digits", fileImage(1, {one}, "Kestrel410Pref"), errBadFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeBytes(path, c.bytes));
    std::unique_ptr<PresetList> list;
    EXPECT_EQ(read(&list), c.expected);
    if (c.expected == 0) {
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->count(), 0u);
    } else {
      EXPECT_EQ(list, nullptr);
    }
  }
}

TEST_F(PresetFileTest, MissingFileAndEmptyPathAreRefused) {
  EXPECT_EQ(codeThrownBy([&] { readPresetFile(path); }), errFileNotFound);
  EXPECT_EQ(codeThrownBy([&] { readPresetFile(""); }), errNoFileSpecified);
  PresetList list;
  EXPECT_EQ(codeThrownBy([&] { writePresetFile("", &list); }), errNoFileSpecified);
}

TEST_F(PresetFileTest, ReaderTerminatesNamesAndClampsAsTheSetters) {
  const std::string fullName(256, 'n');
  ASSERT_TRUE(writeBytes(
      path, fileImage(2, {{fullName, {255, 101, 5, 9, 3, 7}}, {"edge", {100, 100, 0, 0, 0, 2}}})));
  std::unique_ptr<PresetList> list;
  ASSERT_EQ(read(&list), 0);
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(std::string(list->at(0)->name), std::string(255, 'n'));
  // A switch byte other than 0 is on; a region out of range is Both.
  EXPECT_EQ(settingsOf(*list->at(0)), (std::vector<uint8_t>{100, 100, 1, 1, 1, 0}));
  EXPECT_EQ(settingsOf(*list->at(1)), (std::vector<uint8_t>{100, 100, 0, 0, 0, 2}));
}

TEST_F(PresetFileTest, OneRecordWritesTheLayoutByteForByte) {
  PresetList list;
  auto record = makeRecord("", 77);
  record->settings.smoothRegion = 2;
  list.append(std::move(record));
  writePresetFile(path, &list);
  const std::vector<uint8_t> expected = fileImage(1, {{"", {77, 10, 0, 1, 1, 2}}});
  EXPECT_EQ(fileBytes(path), expected);
  EXPECT_EQ(expected.size(), 278u);
  EXPECT_FALSE(fileExists(path + ".new"));

  std::unique_ptr<PresetList> back;
  ASSERT_EQ(read(&back), 0);
  ASSERT_EQ(back->count(), 1u);
  EXPECT_EQ(memcmp(back->at(0), list.at(0), sizeof(PresetRecord)), 0);
}

TEST_F(PresetFileTest, WritingReplacesALongerFileAndANullListWritesNothing) {
  PresetList list;
  list.append(makeRecord("A", 1));
  list.append(makeRecord("B", 2));
  list.append(makeRecord("C", 3));
  writePresetFile(path, &list);
  list.removeAt(2);
  list.removeAt(1);
  writePresetFile(path, &list);
  EXPECT_EQ(fileBytes(path).size(), 278u);

  const std::vector<uint8_t> before = fileBytes(path);
  writePresetFile(path, nullptr);
  EXPECT_EQ(fileBytes(path), before);
}

// The new file is written beside the old one and only then put in its place:
// whatever fails on the way, the old presets stay whole and no temporary
// remains.
TEST_F(PresetFileTest, FailedWriteLeavesTheOldFileWhole) {
  const std::vector<uint8_t> old =
      fileImage(2, {{"", {60, 10, 0, 1, 0, 0}}, {"mine", {90, 0, 1, 1, 1, 0}}});
  PresetList list;
  list.append(makeRecord("", 20));

  // The temporary cannot be created: a folder of its name is in the way.
  ASSERT_TRUE(writeBytes(path, old));
  ASSERT_TRUE(CreateDirectoryA((path + ".new").c_str(), nullptr));
  EXPECT_NE(codeThrownBy([&] { writePresetFile(path, &list); }), 0);
  EXPECT_EQ(fileBytes(path), old);
  ASSERT_TRUE(RemoveDirectoryA((path + ".new").c_str()));

  // The new file is whole but cannot replace the old one, which another
  // program holds open without letting it be deleted.
  {
    OwnedHandle holder(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    EXPECT_EQ(codeThrownBy([&] { writePresetFile(path, &list); }), errPermissionDenied);
  }
  EXPECT_EQ(fileBytes(path), old);
  EXPECT_FALSE(fileExists(path + ".new"));

  // A folder that does not exist at all: nothing appears anywhere.
  const std::string nowhere = folder.file("missing\\Ks4preffile.dat");
  EXPECT_NE(codeThrownBy([&] { writePresetFile(nowhere, &list); }), 0);
  EXPECT_FALSE(fileExists(nowhere + ".new"));
}

// The count is unsigned 16-bit: a longer list stores its first 65535 records
// and the file says so, instead of a count that wrapped around.
TEST_F(PresetFileTest, ListsBeyondTheCountFieldKeepTheirFirstRecords) {
  PresetList list;
  for (unsigned i = 0; i < maxPresetFileRecords + 1; i++) {
    char name[16];
    snprintf(name, sizeof name, "r%u", i);
    list.append(makeRecord(name, static_cast<uint8_t>(i % 101)));
  }
  writePresetFile(path, &list);
  const std::vector<uint8_t> bytes = fileBytes(path);
  ASSERT_EQ(bytes.size(), 16u + 262u * maxPresetFileRecords);
  EXPECT_EQ(bytes[14], 0xFF);
  EXPECT_EQ(bytes[15], 0xFF);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[16 + 262 * (maxPresetFileRecords - 1)]),
               "r65534");

  std::unique_ptr<PresetList> back;
  ASSERT_EQ(read(&back), 0);
  EXPECT_EQ(back->count(), maxPresetFileRecords);
}

TEST(PresetFilePath, FolderOfTheHostProgram) {
  // A folder of 583 characters and "\Ks4preffile.dat" make 599, and the
  // terminator fills the 600 bytes.
  const std::string deep(583, 'd');
  struct Case {
    const char* what;
    std::string commandLine;
    std::string expected;
  } cases[] = {
      {"quoted", "\"C:\\Host\\host.exe\" -x", "C:\\Host\\Ks4preffile.dat"},
      {"quoted, blank in a folder", "\"C:\\Program Files\\Host\\host.exe\" \"D:\\a b\\c.psd\"",
       "C:\\Program Files\\Host\\Ks4preffile.dat"},
      {"quoted, no closing quote", "\"C:\\My Host\\host.exe", "C:\\My Host\\Ks4preffile.dat"},
      {"unquoted", "C:\\Host\\host.exe D:\\images\\c.psd", "C:\\Host\\Ks4preffile.dat"},
      {"unquoted, leading blanks", "  C:\\Host\\host.exe", "C:\\Host\\Ks4preffile.dat"},
      {"no backslash", "host.exe -x", "\\Ks4preffile.dat"},
      {"quoted, no backslash", "\"host.exe\" C:\\x\\y", "\\Ks4preffile.dat"},
      {"the longest folder that fits", "\"C:\\" + deep.substr(3) + "\\host.exe\"",
       "C:\\" + deep.substr(3) + "\\Ks4preffile.dat"},
      {"one character too long", "\"C:\\" + deep.substr(2) + "\\host.exe\"", ""},
      {"far too long", "C:\\" + std::string(5000, 'f') + "\\host.exe", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(presetFilePathFor(c.commandLine.c_str()), c.expected);
  }
}

// This test program, started as Wine starts programs, finds the file beside itself.
TEST(PresetFilePath, ThisProcessFindsTheFileBesideItsProgram) {
  EXPECT_EQ(presetFilePath(), testProgramFolder() + "Ks4preffile.dat");
}

}  // namespace
