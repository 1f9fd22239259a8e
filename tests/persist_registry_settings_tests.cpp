// The registry values of the options dialog in the real per-user registry of
// the tests' Wine prefix: a first run, the ranges and defaults, values of
// other types and sizes, and the key's bounded path.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/Owners.h"
#include "helpers/PersistedState.h"
#include "persist/RegistrySettings.h"

namespace {

const char* const valueNames[] = {"Show Original", "Show JPEG", "Transfer Rate", "Finder Text",
                                  "Zoom Level"};

bool keyExists() {
  RegistryKeyHandle key;
  return RegOpenKeyExA(HKEY_CURRENT_USER, kestrelRegistryPath, 0, KEY_READ, key.receive()) ==
         ERROR_SUCCESS;
}

// Stores a value as another program might, bypassing RegistryKey.
void storeRaw(const char* name, DWORD type, const std::vector<uint8_t>& data) {
  RegistryKeyHandle key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kestrelRegistryPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, key.receive(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
}

std::vector<uint8_t> littleEndian(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

struct RawValue {
  DWORD type = 0;
  std::vector<uint8_t> data;
};

RawValue queryRaw(const char* name) {
  RawValue value;
  RegistryKeyHandle key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kestrelRegistryPath, 0, KEY_READ, key.receive()) !=
      ERROR_SUCCESS) {
    return value;
  }
  uint8_t data[64];
  DWORD size = sizeof data;
  if (RegQueryValueExA(key.get(), name, nullptr, &value.type, data, &size) == ERROR_SUCCESS) {
    value.data.assign(data, data + size);
  }
  return value;
}

std::string keyClassString() {
  RegistryKeyHandle key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kestrelRegistryPath, 0, KEY_READ, key.receive()) !=
      ERROR_SUCCESS) {
    return "";
  }
  char name[64] = {};
  DWORD size = sizeof name;
  RegQueryInfoKeyA(key.get(), name, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  return name;
}

void expectMemory(const DialogMemory& memory, int showOriginal, int showJpeg, int speed,
                  int target) {
  EXPECT_EQ(memory.showOriginal, showOriginal);
  EXPECT_EQ(memory.showJpeg, showJpeg);
  EXPECT_EQ(memory.speedIndex, speed);
  EXPECT_EQ(memory.targetKilobytes, target);
}

using RegistrySettingsTest = PersistedStateTest;

TEST_F(RegistrySettingsTest, FirstRunHasTheDefaultsAndClosingStoresFiveValues) {
  expectMemory(loadRegistrySettings(), 1, 1, 3, 15);
  EXPECT_EQ(loadRegistrySettings().zoomPercent, 100);

  DialogMemory memory;
  memory.showOriginal = 0;
  memory.speedIndex = 6;
  memory.targetKilobytes = 250;
  memory.zoomPercent = 0;  // Fit
  saveRegistrySettings(memory);
  ASSERT_TRUE(keyExists());
  EXPECT_EQ(keyClassString(), "blah");
  const int32_t stored[] = {0, 1, 6, 250, 0};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(valueNames[i]);
    const RawValue value = queryRaw(valueNames[i]);
    EXPECT_EQ(value.type, DWORD(REG_NONE));
    EXPECT_EQ(value.data, littleEndian(stored[i]));
  }
  expectMemory(loadRegistrySettings(), 0, 1, 6, 250);
  EXPECT_EQ(loadRegistrySettings().zoomPercent, 0);
}

// The six levels read as stored; any other number, as 100 %, and is written
// back as 100.
TEST_F(RegistrySettingsTest, ZoomLevelsOtherThanTheSixReadAs100) {
  const struct {
    int32_t stored, read;
  } cases[] = {{0, 0},     {25, 25},  {50, 50}, {100, 100}, {200, 200},
               {400, 400}, {-1, 100}, {1, 100}, {75, 100},  {800, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    clearPersistedState();
    storeRaw("Zoom Level", REG_NONE, littleEndian(c.stored));
    const DialogMemory memory = loadRegistrySettings();
    EXPECT_EQ(memory.zoomPercent, c.read);
    expectMemory(memory, 1, 1, 3, 15);
  }
  DialogMemory memory;
  memory.zoomPercent = 33;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Zoom Level").data, littleEndian(100));
}

// The dialog's size: a key without it (an older state) reads 0, the
// template's size; a side outside 1..32767 reads and is written as 0.
TEST_F(RegistrySettingsTest, DialogSizeReadsAsTheTemplatesWhenAbsentOrOutOfRange) {
  storeRaw("Transfer Rate", REG_NONE, littleEndian(5));
  EXPECT_EQ(loadRegistrySettings().dialogWidth, 0);
  EXPECT_EQ(loadRegistrySettings().dialogHeight, 0);
  const struct {
    int32_t stored, read;
  } cases[] = {{900, 900}, {1, 1}, {32767, 32767}, {0, 0}, {-5, 0}, {32768, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    storeRaw("Dialog Width", REG_NONE, littleEndian(c.stored));
    storeRaw("Dialog Height", REG_NONE, littleEndian(c.stored));
    const DialogMemory memory = loadRegistrySettings();
    EXPECT_EQ(memory.dialogWidth, c.read);
    EXPECT_EQ(memory.dialogHeight, c.read);
    EXPECT_EQ(memory.speedIndex, 5);
  }
  DialogMemory memory;
  memory.dialogWidth = 1000;
  memory.dialogHeight = -1;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Dialog Width").data, littleEndian(1000));
  EXPECT_EQ(queryRaw("Dialog Height").data, littleEndian(0));
}

// The metadata choice lives in two values of its own: a key without them
// keeps everything, and the other values keep their own names and layout.
TEST_F(RegistrySettingsTest, MetadataChoiceIsKeptInTwoValuesOfItsOwn) {
  storeRaw("Transfer Rate", REG_NONE, littleEndian(5));
  DialogMemory memory = loadRegistrySettings();
  EXPECT_EQ(memory.keepDescriptiveMetadata, 1);
  EXPECT_EQ(memory.keepColourProfile, 1);
  EXPECT_EQ(memory.speedIndex, 5);

  memory.keepColourProfile = 0;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Keep Metadata").data, littleEndian(1));
  EXPECT_EQ(queryRaw("Keep Profile").data, littleEndian(0));
  EXPECT_EQ(queryRaw("Transfer Rate").data, littleEndian(5));
  const DialogMemory back = loadRegistrySettings();
  EXPECT_EQ(back.keepDescriptiveMetadata, 1);
  EXPECT_EQ(back.keepColourProfile, 0);

  // Of a stored flag only the lowest byte counts.
  storeRaw("Keep Metadata", REG_NONE, littleEndian(0x100));
  EXPECT_EQ(loadRegistrySettings().keepDescriptiveMetadata, 0);
}

TEST_F(RegistrySettingsTest, StoredNumbersOutsideTheirRangesReadAsDefaults) {
  struct Case {
    const char* name;
    int32_t stored;
    int showOriginal, showJpeg, speed, target;
  } cases[] = {
      {"Transfer Rate", 0, 1, 1, 3, 15},       {"Transfer Rate", 10, 1, 1, 3, 15},
      {"Transfer Rate", -1, 1, 1, 3, 15},      {"Transfer Rate", 1, 1, 1, 1, 15},
      {"Transfer Rate", 9, 1, 1, 9, 15},       {"Finder Text", 0, 1, 1, 3, 15},
      {"Finder Text", 10000, 1, 1, 3, 15},     {"Finder Text", 1, 1, 1, 3, 1},
      {"Finder Text", 9999, 1, 1, 3, 9999},    {"Show Original", 256, 0, 1, 3, 15},
      {"Show Original", 0x1FF01, 1, 1, 3, 15}, {"Show JPEG", 0, 1, 0, 3, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
    clearPersistedState();
    storeRaw(c.name, REG_NONE, littleEndian(c.stored));
    expectMemory(loadRegistrySettings(), c.showOriginal, c.showJpeg, c.speed, c.target);
  }
}

// "at most" beside "Find" is a value of its own beside the four: absent, it
// reads as off; stored as 1 it is on and anything else is off; the four keep
// their values and layout whatever it holds.
TEST_F(RegistrySettingsTest, FindAtMostIsAValueBesideTheOthers) {
  clearPersistedState();
  EXPECT_FALSE(loadRegistrySettings().findAtMost);
  DialogMemory memory;
  memory.findAtMost = true;
  memory.targetKilobytes = 250;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Finder At Most").type, DWORD(REG_NONE));
  EXPECT_EQ(queryRaw("Finder At Most").data, littleEndian(1));
  EXPECT_EQ(queryRaw("Finder Text").data, littleEndian(250));
  EXPECT_TRUE(loadRegistrySettings().findAtMost);
  for (int32_t stored : {0, 2, -1}) {
    storeRaw("Finder At Most", REG_NONE, littleEndian(stored));
    EXPECT_FALSE(loadRegistrySettings().findAtMost) << stored;
  }
  expectMemory(loadRegistrySettings(), 1, 1, 3, 250);
  clearPersistedState();
}

// "Smaller File", the dialog's memory of the switch no preset carries: a key
// written before it existed (the other values there) reads as off; 1 is on,
// and as the setters read a switch, any other number but 0 is on too.
TEST_F(RegistrySettingsTest, SmallerFileIsAValueBesideTheOthers) {
  clearPersistedState();
  storeRaw("Show Original", REG_NONE, littleEndian(1));
  storeRaw("Finder Text", REG_NONE, littleEndian(40));
  EXPECT_EQ(loadRegistrySettings().remembered.smallerFile, 0);
  DialogMemory memory;
  memory.remembered.smallerFile = 1;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Smaller File").type, DWORD(REG_NONE));
  EXPECT_EQ(queryRaw("Smaller File").data, littleEndian(1));
  EXPECT_EQ(loadRegistrySettings().remembered.smallerFile, 1);
  memory.remembered.smallerFile = 0;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Smaller File").data, littleEndian(0));
  EXPECT_EQ(loadRegistrySettings().remembered.smallerFile, 0);
  for (int32_t stored : {2, -1}) {
    storeRaw("Smaller File", REG_NONE, littleEndian(stored));
    EXPECT_EQ(loadRegistrySettings().remembered.smallerFile, 1) << stored;
  }
  clearPersistedState();
}

// "Background", the colour an alpha channel's document is flattened onto: a
// key written before it existed reads as none and keeps its other values as
// they were; the seven entries read as stored, anything else as none.
TEST_F(RegistrySettingsTest, BackgroundIsAValueBesideTheOthers) {
  clearPersistedState();
  storeRaw("Show JPEG", REG_NONE, littleEndian(0));
  storeRaw("Transfer Rate", REG_NONE, littleEndian(5));
  storeRaw("Finder Text", REG_NONE, littleEndian(40));
  const DialogMemory old = loadRegistrySettings();
  EXPECT_EQ(old.background, 0);
  expectMemory(old, 1, 0, 5, 40);
  const struct {
    int32_t stored;
    int read;
  } cases[] = {{1, 1}, {6, 6}, {0, 0}, {7, 0}, {-1, 0}, {256 + 2, 0}};
  for (const auto& c : cases) {
    storeRaw("Background", REG_NONE, littleEndian(c.stored));
    const DialogMemory memory = loadRegistrySettings();
    EXPECT_EQ(memory.background, c.read) << c.stored;
    expectMemory(memory, 1, 0, 5, 40);
  }
  DialogMemory memory = old;
  memory.background = 3;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Background").type, DWORD(REG_NONE));
  EXPECT_EQ(queryRaw("Background").data, littleEndian(3));
  EXPECT_EQ(queryRaw("Transfer Rate").data, littleEndian(5));
  EXPECT_EQ(loadRegistrySettings().background, 3);
  clearPersistedState();
}

// "Sampling 422", the dialog's memory of 4:2:2, which no preset carries: a key
// written before it existed reads as off (4:2:0, or 4:4:4 with Better Image
// from the last settings), 1 is on.
TEST_F(RegistrySettingsTest, Sampling422IsAValueBesideTheOthers) {
  clearPersistedState();
  storeRaw("Show Original", REG_NONE, littleEndian(1));
  storeRaw("Smaller File", REG_NONE, littleEndian(1));
  EXPECT_EQ(loadRegistrySettings().remembered.sampling422, 0);
  DialogMemory memory;
  memory.remembered.sampling422 = 1;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Sampling 422").type, DWORD(REG_NONE));
  EXPECT_EQ(queryRaw("Sampling 422").data, littleEndian(1));
  EXPECT_EQ(loadRegistrySettings().remembered.sampling422, 1);
  EXPECT_EQ(queryRaw("Smaller File").data, littleEndian(0)) << "the others as they were given";
  memory.remembered.sampling422 = 0;
  saveRegistrySettings(memory);
  EXPECT_EQ(queryRaw("Sampling 422").data, littleEndian(0));
  EXPECT_EQ(loadRegistrySettings().remembered.sampling422, 0);
  clearPersistedState();
}

// Any type is taken when the data is exactly 4 bytes; other sizes count as not
// read, with nothing of an earlier value left over in the number.
TEST_F(RegistrySettingsTest, OnlyFourBytesOfDataAreANumber) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<uint8_t> data;
    int expectedTarget;
  } cases[] = {
      {"REG_DWORD of 4 bytes", REG_DWORD, littleEndian(700), 700},
      {"REG_BINARY of 4 bytes", REG_BINARY, littleEndian(42), 42},
      {"REG_BINARY of 8 bytes", REG_BINARY, {4, 0, 0, 0, 0, 0, 0, 0}, 15},
      {"REG_BINARY of 2 bytes", REG_BINARY, {5, 0}, 15},
      {"REG_BINARY of 1 byte", REG_BINARY, {5}, 15},
      {"REG_NONE without data", REG_NONE, {}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearPersistedState();
    // Read just before "Finder Text": a short read would leave its upper bytes
    // in the number (0x105 from one byte of 5).
    storeRaw("Transfer Rate", REG_NONE, littleEndian(0x100));
    storeRaw("Finder Text", c.type, c.data);
    const DialogMemory memory = loadRegistrySettings();
    EXPECT_EQ(memory.targetKilobytes, c.expectedTarget);
    EXPECT_EQ(memory.speedIndex, 3);
  }
}

TEST_F(RegistrySettingsTest, TargetSizesOutsideTheRangeAreSavedAs15) {
  for (int32_t target : {0, -4, 10000, 1, 9999}) {
    SCOPED_TRACE(target);
    DialogMemory memory;
    memory.targetKilobytes = target;
    saveRegistrySettings(memory);
    const int32_t expected = target >= 1 && target <= 9999 ? target : 15;
    EXPECT_EQ(queryRaw("Finder Text").data, littleEndian(expected));
  }
}

TEST_F(RegistrySettingsTest, KeyOpensOnceAtATimeAndEveryAccessClosesIt) {
  RegistryKey key;
  key.setPath(kestrelRegistryPath);
  ASSERT_TRUE(key.open());
  EXPECT_FALSE(key.open());
  key.close();
  EXPECT_FALSE(key.isOpen());

  EXPECT_TRUE(key.writeInt("Transfer Rate", 4));
  EXPECT_FALSE(key.isOpen());
  int32_t value = -1;
  EXPECT_TRUE(key.readInt("Transfer Rate", value));
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(key.isOpen());
  value = -1;
  EXPECT_FALSE(key.readInt("No such value", value));
  EXPECT_EQ(value, -1);
}

TEST(RegistryKeyPath, LongPathsAreCutAndStayTerminated) {
  for (size_t length : {size_t(998), size_t(999), size_t(1000), size_t(1500)}) {
    SCOPED_TRACE(length);
    RegistryKey key;
    const std::string path(length, 'k');
    key.setPath(path.c_str());
    EXPECT_EQ(std::string(key.path()), path.substr(0, 999));
  }
}

}  // namespace
