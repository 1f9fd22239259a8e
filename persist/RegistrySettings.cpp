/*
 * Keeps the options dialog's state in the per-user registry between runs. Loading starts from the
 * defaults of DialogMemory and replaces a field only when its value can be read, passing most
 * numbers through a range check; saving writes the same names back. Both go through one
 * RegistryKey, whose path must be set first and which opens and closes the key around each number.
 * The fixed values are handled by name, the compression settings by walking the settings table.
 */
#include "persist/RegistrySettings.h"

#include <string.h>

#include <initializer_list>

#include "engine/settings/Backgrounds.h"
#include "engine/settings/SettingsTable.h"

namespace {

constexpr char showOriginalValue[] = "Show Original";
constexpr char showJpegValue[] = "Show JPEG";
constexpr char transferRateValue[] = "Transfer Rate";
// Holds the target size in kilobytes as a number, despite the name.
constexpr char finderTextValue[] = "Finder Text";
// A key without it reads as "nearest size".
constexpr char finderAtMostValue[] = "Finder At Most";
constexpr char keepMetadataValue[] = "Keep Metadata";
constexpr char keepProfileValue[] = "Keep Profile";
constexpr char zoomLevelValue[] = "Zoom Level";
constexpr char dialogWidthValue[] = "Dialog Width";
constexpr char dialogHeightValue[] = "Dialog Height";
constexpr char backgroundValue[] = "Background";
// The class string RegCreateKeyExA gives a key it creates; nothing reads it.
char keyClass[] = "blah";

constexpr int32_t slowestSpeed = 9;
constexpr int32_t defaultSpeed = 3;
constexpr int32_t largestTarget = 9999;
constexpr int32_t defaultTarget = 15;

int32_t speedOrDefault(int32_t speed) {
  return speed < 1 || speed > slowestSpeed ? defaultSpeed : speed;
}

int32_t targetOrDefault(int32_t kilobytes) {
  // A number out of range becomes 15, not the nearest limit: 10000 gives 15, not 9999. Loading and
  // saving both pass through here, so the two agree on the range.
  return kilobytes < 1 || kilobytes > largestTarget ? defaultTarget : kilobytes;
}

int32_t zoomOrDefault(int32_t percent) {
  // 0 is in the list because it means Fit; without it Fit would come back as 100. There is no
  // rounding to a neighbour: 75 also gives 100.
  for (int32_t level : {0, 25, 50, 100, 200, 400}) {
    if (percent == level) return percent;
  }
  return 100;
}

int32_t sideOrTemplate(int32_t pixels) { return pixels < 1 || pixels > 32767 ? 0 : pixels; }

}  // namespace

void RegistryKey::setPath(const char* keyPath) {
  // The length stops at 999 characters, which leaves index 999 for the terminator. A new path
  // counts from the next open; a key already open stays on the old one.
  const size_t length = keyPath ? strnlen(keyPath, pathSize - 1) : 0;
  memcpy(path_, keyPath, length);
  path_[length] = '\0';
}

bool RegistryKey::open() {
  // key_ still holds a handle here, and a second open would receive another over it. readInt and
  // writeInt open the key themselves, so they fail if the caller has left it open.
  if (isOpen_) return false;
  DWORD disposition = 0;
  // Creates the key when it is missing, so even a first read leaves an empty key behind.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path_, 0, keyClass, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, key_.receive(), &disposition) != ERROR_SUCCESS) {
    key_.close();
    return false;
  }
  isOpen_ = true;
  return true;
}

void RegistryKey::close() {
  if (!isOpen_) return;
  key_.close();
  isOpen_ = false;
}

// The data goes to a buffer of our own first: a shorter value would fill only
// part of the caller's variable and leave the rest of an earlier number in it,
// and a longer one may leave anything in the buffer.
bool RegistryKey::readInt(const char* valueName, int32_t& value) {
  if (!open()) return false;
  uint8_t data[4] = {};
  DWORD size = sizeof data;
  // A longer value makes the query fail and a shorter one succeeds with a smaller size, so both
  // tests are needed to accept exactly 4 bytes.
  const bool read =
      RegQueryValueExA(key_.get(), valueName, nullptr, nullptr, data, &size) == ERROR_SUCCESS &&
      size == sizeof data;
  // Closed before either return, since the next access could not open the key otherwise.
  close();
  if (!read) return false;
  // Bytes 0F 00 00 00 give 15. Each byte is widened to unsigned before its shift, so that a high
  // top byte does not shift into a sign bit.
  value = static_cast<int32_t>(uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                               uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
  return true;
}

bool RegistryKey::writeInt(const char* valueName, int32_t value) {
  if (!open()) return false;
  const uint32_t bits = static_cast<uint32_t>(value);
  // Splits the number lowest byte first, the order readInt puts together again.
  const BYTE data[4] = {static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8),
                        static_cast<BYTE>(bits >> 16), static_cast<BYTE>(bits >> 24)};
  const bool stored =
      RegSetValueExA(key_.get(), valueName, 0, REG_NONE, data, sizeof data) == ERROR_SUCCESS;
  close();
  return stored;
}

DialogMemory loadRegistrySettings() {
  RegistryKey key;
  key.setPath(kestrelRegistryPath);
  DialogMemory memory;
  // Shared by all the reads below. A failed read leaves the previous number in it, so it may be
  // used only after readInt has answered true.
  int32_t value = 0;
  if (key.readInt(showOriginalValue, value)) memory.showOriginal = static_cast<uint8_t>(value);
  if (key.readInt(showJpegValue, value)) memory.showJpeg = static_cast<uint8_t>(value);
  if (key.readInt(transferRateValue, value)) memory.speedIndex = speedOrDefault(value);
  if (key.readInt(finderTextValue, value)) memory.targetKilobytes = targetOrDefault(value);
  if (key.readInt(finderAtMostValue, value)) memory.findAtMost = value == 1;
  // Only the lowest byte is tested, so a stored 256 reads as off.
  if (key.readInt(keepMetadataValue, value))
    memory.keepDescriptiveMetadata = static_cast<uint8_t>(value) != 0;
  if (key.readInt(keepProfileValue, value))
    memory.keepColourProfile = static_cast<uint8_t>(value) != 0;
  if (key.readInt(zoomLevelValue, value)) memory.zoomPercent = zoomOrDefault(value);
  if (key.readInt(dialogWidthValue, value)) memory.dialogWidth = sideOrTemplate(value);
  if (key.readInt(dialogHeightValue, value)) memory.dialogHeight = sideOrTemplate(value);
  if (key.readInt(backgroundValue, value)) memory.background = validBackground(value);
  const SettingRow* rows = settingRows();
  for (size_t i = 0; i < settingCount; i++) {
    // A row without a registry name is skipped and its field keeps the default. A negative number
    // reaches the clamp as a very large unsigned one.
    if (rows[i].registryValue && key.readInt(rows[i].registryValue, value))
      memory.remembered.*rows[i].field = clampedValue(rows[i], static_cast<uint32_t>(value));
  }
  return memory;
}

void saveRegistrySettings(const DialogMemory& memory) {
  RegistryKey key;
  key.setPath(kestrelRegistryPath);
  // The result of each write is ignored, so one that fails does not keep the later ones from being
  // tried.
  key.writeInt(showOriginalValue, memory.showOriginal);
  key.writeInt(showJpegValue, memory.showJpeg);
  key.writeInt(transferRateValue, memory.speedIndex);
  key.writeInt(finderTextValue, targetOrDefault(memory.targetKilobytes));
  key.writeInt(finderAtMostValue, memory.findAtMost ? 1 : 0);
  key.writeInt(keepMetadataValue, memory.keepDescriptiveMetadata);
  key.writeInt(keepProfileValue, memory.keepColourProfile);
  key.writeInt(zoomLevelValue, zoomOrDefault(memory.zoomPercent));
  key.writeInt(dialogWidthValue, sideOrTemplate(memory.dialogWidth));
  key.writeInt(dialogHeightValue, sideOrTemplate(memory.dialogHeight));
  key.writeInt(backgroundValue, validBackground(memory.background));
  const SettingRow* rows = settingRows();
  for (size_t i = 0; i < settingCount; i++) {
    // Must skip the same rows as loading does; the field is written as it stands and clamped when
    // it is read back.
    if (rows[i].registryValue)
      key.writeInt(rows[i].registryValue, memory.remembered.*rows[i].field);
  }
}
