/*
 * Drives the clamping, storing and copying of compression settings from one constant table, so
 * that the functions loop over rows instead of naming fields. Values read from a stored record or
 * a sizing request pass through clampedValue, then through colourSampling and setColourSampling,
 * which leave at most one of the two sampling flags set. The writers and the preset copies move
 * bytes as they are, so ranges hold there only if the settings were clamped before, as
 * clampedSettings does.
 */
#include "engine/settings/SettingsTable.h"

#include "api/HostApi.h"

namespace {

// Expands to two initialisers of a row, the member's offset and its width. The casts would cut an
// offset above 255 without a compile error.
#define SIZING(member) uint8_t(offsetof(SizingEntry, member)), uint8_t(sizeof(SizingEntry::member))

// clang-format off
constexpr SettingRow rows[] = {
    // name, field, range, default,
    //   dialog control, tooltip, cost text,
    //   stored record {offset, width, bit}, preset byte, sizing request field,
    //   command-line flag, cost label, registry value, smooths regions
    {"quality", &CompressionSettings::quality, SettingRange::percent, 50,
       1039, "Quality scale (0 - 100)", 0,
       {4, 4, 0}, 0, SIZING(quality),
       "--quality", "quality", nullptr, false},
    {"smoothing", &CompressionSettings::smoothing, SettingRange::percent, 10,
       1041, "Smoothing scale (0 - 100)", 0,
       {8, 4, 0}, 1, SIZING(smoothing),
       "--smoothing", "smoothing", nullptr, true},
    {"betterImage", &CompressionSettings::betterImage, SettingRange::onOff, 0,
       1006, "Toggle to increse image sampling", 1076,
       {13, 1, 0}, 2, SIZING(betterImage),
       "--better-image", "better image", nullptr, false},
    {"optimizeHuffman", &CompressionSettings::optimizeHuffman, SettingRange::onOff, 1,
       1007, "Use Huffman optimization", 1077,
       {14, 1, 0}, 3, SIZING(optimizeHuffman),
       "--no-optimize-huffman", "optimize Huffman", nullptr, false},
    {"progressive", &CompressionSettings::progressive, SettingRange::onOff, 0,
       1005, "Toggle to save the JPEG in a progressive format", 1075,
       {12, 1, 0}, 4, SIZING(progressive),
       "--progressive", "progressive", nullptr, false},
    {"smoothRegion", &CompressionSettings::smoothRegion, SettingRange::region, Both,
       0, nullptr, 0,
       {18, 1, 0}, 5, SIZING(smoothRegion),
       "--region", "region", nullptr, true},
    {"smallerFile", &CompressionSettings::smallerFile, SettingRange::onOff, 0,
       1083, "Toggle to save a smaller file that looks the same", 1084,
       {2, 1, 0x80}, -1, SIZING(smallerFile),
       "--smaller", "smaller file", "Smaller File", false},
    {"sampling422", &CompressionSettings::sampling422, SettingRange::onOff, 0,
       1087, "Select the colour sampling: 4:2:0, 4:2:2 (half width) or 4:4:4", 1088,
       {2, 1, 0x40}, -1, SIZING(sampling422),
       nullptr, "sampling 4:2:2", "Sampling 422", false},
};
// clang-format on

#undef SIZING

static_assert(sizeof rows / sizeof rows[0] == settingCount, "one row per setting");

// With one row per byte, a row for each field once is a row for every field.
constexpr bool eachFieldOnceWithItsDefault() {
  const CompressionSettings defaults;
  for (size_t i = 0; i < settingCount; i++) {
    if (defaults.*rows[i].field != rows[i].defaultValue) return false;
    for (size_t j = 0; j < i; j++)
      if (rows[j].field == rows[i].field) return false;
  }
  return true;
}
static_assert(eachFieldOnceWithItsDefault(), "each field has one row, which names its default");

constexpr unsigned maxPercent = 100;

// Built from the highest byte down, so host byte order and alignment do not matter: 2C 01 at width
// 2 gives 0x01, then 0x012C = 300.
uint32_t readLittleEndian(const uint8_t* bytes, unsigned width) {
  uint32_t value = 0;
  for (unsigned i = width; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// Writes the full width, so 75 at width 4 becomes 4B 00 00 00 and no old high byte survives.
void writeLittleEndian(uint8_t* bytes, unsigned width, uint32_t value) {
  for (unsigned i = 0; i < width; i++, value >>= 8) bytes[i] = uint8_t(value);
}

// Relies on PresetSettings being six contiguous bytes. The row's presetByte must not be -1, so
// callers test it first.
uint8_t& presetByte(PresetSettings& preset, const SettingRow& row) {
  return reinterpret_cast<uint8_t*>(&preset)[row.presetByte];
}

}  // namespace

const SettingRow* settingRows() { return rows; }

const SettingRow& settingRow(uint8_t CompressionSettings::*field) {
  for (const SettingRow& row : rows)
    if (row.field == field) return row;
  // Every field has its row (checked above): not reached.
  return rows[0];
}

// Zero marks a row without a dialog control, as smoothRegion's, so an id of 0 must match nothing.
const SettingRow* settingRowOfControl(int controlId) {
  for (const SettingRow& row : rows)
    if (controlId != 0 && row.controlId == controlId) return &row;
  return nullptr;
}

// Takes the wide value so that the range is judged before narrowing: 300 becomes 100 percent,
// where a cast first would make it 44, and 256 still counts as on.
uint8_t clampedValue(const SettingRow& row, uint32_t value) {
  switch (row.range) {
    case SettingRange::percent: return uint8_t(value > maxPercent ? maxPercent : value);
    case SettingRange::onOff: return value != 0 ? 1 : 0;
    case SettingRange::region: break;
  }
  // A region other than Fore or Back falls back to Both, so 7 reads as 0.
  return value == Fore || value == Back ? uint8_t(value) : uint8_t(Both);
}

uint8_t smoothingWeight(const CompressionSettings& settings) {
  return clampedValue(settingRow(&CompressionSettings::smoothing), settings.smoothing);
}

ColourSampling colourSampling(const CompressionSettings& settings) {
  // betterImage is tested first and wins when both flags are set.
  if (settings.betterImage) return ColourSampling::yuv444;
  return settings.sampling422 ? ColourSampling::yuv422 : ColourSampling::yuv420;
}

void setColourSampling(CompressionSettings* settings, ColourSampling sampling) {
  settings->betterImage = sampling == ColourSampling::yuv444 ? 1 : 0;
  settings->sampling422 = sampling == ColourSampling::yuv422 ? 1 : 0;
}

CompressionSettings clampedSettings(const CompressionSettings& settings, bool hasMask) {
  CompressionSettings clamped;
  for (const SettingRow& row : rows) clamped.*row.field = clampedValue(row, settings.*row.field);
  // Fore and Back are defined by the alpha channel, so without a mask only Both has a meaning.
  if (!hasMask) clamped.smoothRegion = Both;
  // Runs on the clamped flags: with both set, the sampling is 4:4:4 and sampling422 is cleared.
  setColourSampling(&clamped, colourSampling(clamped));
  return clamped;
}

// Rows whose presetByte is -1, smallerFile and sampling422, are left out of the preset.
PresetSettings presetSettingsOf(const CompressionSettings& settings) {
  PresetSettings preset;
  for (const SettingRow& row : rows)
    if (row.presetByte >= 0) presetByte(preset, row) = settings.*row.field;
  return preset;
}

// Fields outside the preset keep their value from base. Both sampling flags can therefore come out
// set, which colourSampling reads as 4:4:4.
CompressionSettings withPresetSettings(CompressionSettings base, const PresetSettings& preset) {
  PresetSettings copy = preset;
  for (const SettingRow& row : rows)
    if (row.presetByte >= 0) base.*row.field = presetByte(copy, row);
  return base;
}

// The record must hold at least 19 bytes, as the furthest row reads offset 18.
CompressionSettings storedSettings(const uint8_t* record) {
  CompressionSettings settings;
  for (const SettingRow& row : rows) {
    if (!row.stored.width) continue;
    const uint8_t* at = record + row.stored.offset;
    const uint32_t value =
        row.stored.bit ? (*at & row.stored.bit) != 0 : readLittleEndian(at, row.stored.width);
    settings.*row.field = clampedValue(row, value);
  }
  // Waits until the loop has read both flags, which lie in different bytes of the record.
  setColourSampling(&settings, colourSampling(settings));
  return settings;
}

void storeSettings(uint8_t* record, const CompressionSettings& settings) {
  for (const SettingRow& row : rows) {
    if (!row.stored.width) continue;
    uint8_t* at = record + row.stored.offset;
    const uint8_t value = settings.*row.field;
    // Two settings share byte 2, so only the row's own bit changes: 0x81 with smallerFile off
    // becomes 0x01. The byte must hold a defined value beforehand.
    if (row.stored.bit)
      *at = uint8_t(value ? *at | row.stored.bit : *at & ~row.stored.bit);
    else
      writeLittleEndian(at, row.stored.width, value);
  }
}

// A row with no sizing width keeps the default from CompressionSettings.
CompressionSettings sizingSettings(const SizingEntry& entry) {
  CompressionSettings settings;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&entry);
  for (const SettingRow& row : rows)
    if (row.sizingWidth)
      settings.*row.field =
          clampedValue(row, readLittleEndian(bytes + row.sizingOffset, row.sizingWidth));
  setColourSampling(&settings, colourSampling(settings));
  return settings;
}

// Overwrites only the bytes the rows name; the rest of the entry stays as the caller filled it.
void putSizingSettings(SizingEntry* entry, const CompressionSettings& settings) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(entry);
  for (const SettingRow& row : rows)
    if (row.sizingWidth)
      writeLittleEndian(bytes + row.sizingOffset, row.sizingWidth, settings.*row.field);
}
