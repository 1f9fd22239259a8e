// Our command line's convenience, not a host's job: a save with settings on the
// command line ("batch") skips the options dialog, so the host writes the
// module's record itself, as an accepted dialog would have left it, and reads
// the record back to tell the user what was stored. A real host treats the
// module's revertInfo record as opaque bytes kept with the document; this is
// the only host file that knows Kestrel's layout and its settings table
// (engine/settings/SettingsTable): the command line's flags, the defaults and
// the settings' places in the record and in a sizing request come from there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct SizingEntry;

// The settings a user accepts in the options dialog, at the dialog's defaults.
struct AcceptedSettings {
  int32_t quality = 50;
  int32_t smoothing = 10;
  uint8_t progressive = 0;
  uint8_t betterImage = 0;
  uint8_t optimizeHuffman = 1;
  uint8_t smoothRegion = 0;  // 0 Both, 1 Fore, 2 Back
  uint8_t smallerFile = 0;
  uint8_t sampling422 = 0;  // 4:2:2 when betterImage is 0 (--sampling 422)
  // --strip or --keep was given: the host has left out what the user
  // strips, and no choice kept in the record drops anything more.
  bool metadataChosen = false;
};

// What the record knows of the JPEG file the document was read from.
struct OriginalReading {
  int quality = 0;  // 1..100; 0 when unknown
  bool exact = false;
  bool smallerFile = false;  // exact with the smaller file's tables
  bool progressive = false;
  bool fullColour = false;
  bool halfWidthColour = false;  // 4:2:2: luma 2 x 1, the colour 1 x 1
  int hSampling = 0;
  int vSampling = 0;
};

// What a record says, in the host's terms.
struct RecordReading {
  bool needsDialog = true;
  bool fromFile = false;
  bool written = false;
  bool writePending = false;
  AcceptedSettings settings;
  OriginalReading original;
  bool dropsDescriptiveMetadata = false;  // the dialog's choice: EXIF, XMP, IPTC, comments
  bool dropsColourProfile = false;
  // The colour the dialog flattened the document onto ("white"), or null.
  const char* flattenedOnto = nullptr;
};

// The size of the module's record: a record of any other size beside a file
// is damaged and never handed to the module, which reads it without asking.
size_t storedRecordSize();

// The record as OptionsStart leaves it after OK: the settings, needsDialog 0,
// writePending 1, settings accepted; fromFile, written, the original's
// settings and the metadata choice kept from the document's record, if any,
// unless the command line made the choice (metadataChosen).
std::vector<uint8_t> forgedRecord(const AcceptedSettings& settings,
                                  const std::vector<uint8_t>& existingRecord);

// Reads a record; false when the bytes hold no whole record.
bool readRecord(const std::vector<uint8_t>& bytes, RecordReading* reading);

// An on/off setting as the command line knows it: its flag gives it the
// value other than its default; `label` names it in the estimate's table.
struct SwitchOption {
  const char* flag;
  const char* label;
  uint8_t AcceptedSettings::*field;
  uint8_t defaultValue;
};
const std::vector<SwitchOption>& switchOptions();

// The settings into an entry of a sizing request, as given (the module
// clamps), and back.
void putEntrySettings(SizingEntry* entry, const AcceptedSettings& settings);
AcceptedSettings entrySettings(const SizingEntry& entry);

// "4:2:0", "4:2:2" or "4:4:4": the sampling the settings ask for.
const char* samplingName(const AcceptedSettings& settings);

// "both", "fore", "back" or "unknown".
const char* regionName(uint8_t smoothRegion);
// The defaults in the order of the command line's options: "50, 10, both, off, off, on, off".
std::string defaultSettingsText();
