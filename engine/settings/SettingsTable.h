// One row per compression setting: its range and clamp, its default, and
// where every layer keeps or shows it (the options dialog, the document's
// stored record, the preset file, the sizing request our host sends, the
// command line, the registry). The layers read these rows instead of spelling
// the settings out, so a new setting is a field of CompressionSettings and a
// row here, plus the few places that must name it (its control in the dialog
// template and the spare bit it takes in the fixed records).
//
// One clamp for every way in: a percentage above 100, a negative number seen
// as unsigned included, becomes 100; an on/off byte other than 0 becomes 1; a
// region other than Both, Fore and Back becomes Both, and without an alpha
// channel every region is Both. The colour sampling is two switches: Better
// Image on is 4:4:4, whatever sampling422 says, and every way in leaves
// sampling422 off then, so that one sampling has one spelling.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/settings/CompressionSettings.h"

struct SizingEntry;

// Each setting is one byte of CompressionSettings.
constexpr size_t settingCount = sizeof(CompressionSettings);

enum class SettingRange : uint8_t { percent, onOff, region };

// A setting's place in the document's 20-byte stored record.
struct StoredPlace {
  uint8_t offset;
  uint8_t width;  // 4: a little-endian signed 32-bit number; 1: a byte; 0: not kept
  uint8_t bit;    // 0: the whole byte or number; else the one bit that holds a switch
};

struct SettingRow {
  const char* name;  // as the tests and the command line's messages name it
  uint8_t CompressionSettings::*field;
  SettingRange range;
  uint8_t defaultValue;
  // The options dialog: the control that shows the value (0: the dialog's
  // own controls, as the three region buttons), its tooltip, and for a
  // switch the static text beneath it that shows what toggling it costs.
  int controlId;
  const char* tooltip;
  int costId;
  StoredPlace stored;
  int8_t presetByte;     // in PresetSettings; -1: presets leave the setting alone
  uint8_t sizingOffset;  // in SizingEntry
  uint8_t sizingWidth;   // 4 or 1, as in the stored record; 0: not in the request
  // The command line: a switch's flag gives it the value other than its
  // default; a percentage or the region takes a value after the flag. Null:
  // none.
  const char* flag;
  const char* costLabel;  // the one-change-away tables: "progressive on"
  // Remembered by the dialog in the registry (null: a preset carries it).
  const char* registryValue;
  // A change invalidates the region-smoothed copy of the image.
  bool smoothsRegions;
};

// The rows, in the order of CompressionSettings' fields.
const SettingRow* settingRows();
// The row of a field, and of a dialog control (null when none has it).
const SettingRow& settingRow(uint8_t CompressionSettings::*field);
const SettingRow* settingRowOfControl(int controlId);

uint8_t clampedValue(const SettingRow& row, uint32_t value);

enum class ColourSampling : uint8_t { yuv420, yuv422, yuv444 };
ColourSampling colourSampling(const CompressionSettings& settings);
void setColourSampling(CompressionSettings* settings, ColourSampling sampling);
// The region filter's weight: the smoothing as the clamp leaves it, for the
// engine's parts that take settings from callers other than the setters.
uint8_t smoothingWeight(const CompressionSettings& settings);
CompressionSettings clampedSettings(const CompressionSettings& settings, bool hasMask);

// The six settings a preset carries, and `base` with them in place.
PresetSettings presetSettingsOf(const CompressionSettings& settings);
CompressionSettings withPresetSettings(CompressionSettings base, const PresetSettings& preset);

// The settings in a 20-byte stored record, clamped (the mask's rule aside);
// and the settings written into one, the record's other bytes and bits kept.
CompressionSettings storedSettings(const uint8_t* record);
void storeSettings(uint8_t* record, const CompressionSettings& settings);

// The same for an entry of a sizing request.
CompressionSettings sizingSettings(const SizingEntry& entry);
void putSizingSettings(SizingEntry* entry, const CompressionSettings& settings);
