// The pieces of options-dialog state kept in the per-user registry under
// HKEY_CURRENT_USER\Software\Corvid\Kestrel\4.x: the two panes' Show flags, the
// simulated line speed, the target size last typed next to "Find" and its
// "at most" box, whether a file keeps its EXIF/XMP/IPTC and its colour
// profile, the panes' zoom level ("Zoom Level", a percentage, 0 for Fit), the
// options dialog's window size ("Dialog Width", "Dialog Height"), the colour
// a document with an alpha channel is flattened onto ("Background"), and
// the compression settings that no preset carries (each under its row's
// registry value in engine/settings/SettingsTable). Every value is a
// little-endian signed 32-bit number stored as 4 bytes of type REG_NONE.
// Nothing here reports a failure: a value that cannot be read leaves its
// default, a write that fails is lost.
#pragma once

#include <stdint.h>

#include "api/Owners.h"
#include "engine/settings/CompressionSettings.h"

constexpr char kestrelRegistryPath[] = "Software\\Corvid\\Kestrel\\4.x";

// One key below HKEY_CURRENT_USER, opened (and created when missing) for each
// access and closed again, so that no key stays open between accesses.
class RegistryKey {
 public:
  static constexpr size_t pathSize = 1000;

  RegistryKey() = default;
  ~RegistryKey() { close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Keeps at most pathSize - 1 characters of keyPath, always terminated.
  void setPath(const char* keyPath);
  const char* path() const { return path_; }

  // False when already open or when the key can be neither opened nor created.
  bool open();
  void close();
  bool isOpen() const { return isOpen_; }

  // True only when the value exists with exactly 4 bytes of data, of any
  // type; otherwise `value` is left as it was.
  bool readInt(const char* valueName, int32_t& value);
  // Stores the number as 4 bytes of type REG_NONE; true when stored.
  bool writeInt(const char* valueName, int32_t value);

 private:
  char path_[pathSize] = {};
  RegistryKeyHandle key_;
  bool isOpen_ = false;
};

// The persisted state in plain numbers; the defaults are what a first run
// (no key, no values) starts with.
struct DialogMemory {
  uint8_t showOriginal = 1, showJpeg = 1;
  int32_t speedIndex = 3;  // 1 "Unlimited" .. 9 "9.6K"
  int32_t targetKilobytes = 15;
  // "at most" beside "Find": the search keeps the largest file not above the
  // target instead of the nearest. Stored as 1 or 0; anything else reads as 0.
  bool findAtMost = false;
  // A key without these two values keeps everything.
  uint8_t keepDescriptiveMetadata = 1, keepColourProfile = 1;
  int32_t zoomPercent = 100;  // 0 (Fit), 25, 50, 100, 200 or 400
  // The options dialog's window size in pixels ("Dialog Width", "Dialog
  // Height"); 0, the value of a key without them, is the template's size.
  int32_t dialogWidth = 0, dialogHeight = 0;
  // The colour a document with an alpha channel is flattened onto
  // ("Background", an entry of engine/settings/Backgrounds.h); a key without
  // it, or a number past the entries, flattens nothing.
  uint8_t background = 0;
  // Of these only the settings with a registry value count; an absent value
  // keeps the setting's default, a stored one is clamped by its row.
  CompressionSettings remembered;
};

// The stored values, each range-checked: speeds outside 1..9 read as 3,
// target sizes outside 1..9999 as 15, zoom levels other than the six as 100,
// dialog sides outside 1..32767 as 0;
// of a Show flag or a Keep flag only the lowest byte counts.
DialogMemory loadRegistrySettings();

// Writes every value, a target size outside 1..9999 as 15.
void saveRegistrySettings(const DialogMemory& memory);
