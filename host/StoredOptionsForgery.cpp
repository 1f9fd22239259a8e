/*
 * Translates between the host's AcceptedSettings and two byte layouts of the module: its stored
 * record and an entry of a sizing request. The table hostFields ties each module setting to its
 * host member, and settingRow gives that setting's offset and width in either layout, so the loops
 * here name no offsets themselves. forgedRecord starts from the document's record and overwrites
 * settings and flags, and readRecord takes such a record apart again. putEntrySettings and
 * entrySettings are the matching pair for sizing entries.
 */
#include "host/StoredOptionsForgery.h"

#include <string.h>

#include "api/HostApi.h"
#include "engine/settings/Backgrounds.h"
#include "engine/settings/SettingsTable.h"
#include "shell/StoredOptions.h"

namespace {

// Where each of the module's settings lies in AcceptedSettings: a percentage
// as a number, the others as a byte.
struct HostField {
  // The key for settingRow. Exactly one of the two members below is set in each row; valueOf and
  // setValue test `number` first and otherwise use `byte` without a check.
  uint8_t CompressionSettings::*module;
  int32_t AcceptedSettings::*number;
  uint8_t AcceptedSettings::*byte;
};
// In the order of the command line's options.
const HostField hostFields[] = {
    {&CompressionSettings::quality, &AcceptedSettings::quality, nullptr},
    {&CompressionSettings::smoothing, &AcceptedSettings::smoothing, nullptr},
    {&CompressionSettings::progressive, nullptr, &AcceptedSettings::progressive},
    {&CompressionSettings::betterImage, nullptr, &AcceptedSettings::betterImage},
    {&CompressionSettings::optimizeHuffman, nullptr, &AcceptedSettings::optimizeHuffman},
    {&CompressionSettings::smallerFile, nullptr, &AcceptedSettings::smallerFile},
    {&CompressionSettings::smoothRegion, nullptr, &AcceptedSettings::smoothRegion},
    {&CompressionSettings::sampling422, nullptr, &AcceptedSettings::sampling422},
};
// A setting added to the module without a row above stops the build here, instead of being left
// out of records and requests without a word.
static_assert(sizeof hostFields / sizeof hostFields[0] == settingCount, "every setting");

int32_t valueOf(const AcceptedSettings& settings, const HostField& field) {
  return field.number ? settings.*field.number : settings.*field.byte;
}

void setValue(AcceptedSettings& settings, const HostField& field, int32_t value) {
  if (field.number)
    settings.*field.number = value;
  else
    settings.*field.byte = uint8_t(value);
}

// Lowest byte first: 300 in four bytes is 2C 01 00 00. A value too large for the width loses its
// upper bytes.
void putNumber(uint8_t* at, unsigned width, int32_t value) {
  uint32_t bits = uint32_t(value);
  for (unsigned i = 0; i < width; i++, bits >>= 8) at[i] = uint8_t(bits);
}

int32_t numberAt(const uint8_t* at, unsigned width) {
  uint32_t bits = 0;
  for (unsigned i = width; i-- > 0;) bits = bits << 8 | at[i];
  // Four bytes give back a signed number, so -1 survives the round trip. A single byte is read as
  // 0 to 255, and an FF there comes back as 255.
  return width == 4 ? int32_t(bits) : int32_t(bits & 0xFF);
}

// The value as given, in its row's place of the stored record: a host that
// stores a value out of range sees the module's clamp.
void putStored(uint8_t* record, const SettingRow& row, int32_t value) {
  uint8_t* at = record + row.stored.offset;
  // Width 0 marks a setting with no place in the stored record.
  if (!row.stored.width) return;
  // A setting with a bit shares its byte with others, so only that bit may change. For bit 4 in a
  // byte holding 3, on gives 7 and off gives 3.
  if (row.stored.bit)
    *at = uint8_t(value ? *at | row.stored.bit : *at & ~row.stored.bit);
  else
    putNumber(at, row.stored.width, value);
}

AcceptedSettings acceptedSettingsOf(const CompressionSettings& module) {
  AcceptedSettings settings;
  for (const HostField& field : hostFields) setValue(settings, field, module.*field.module);
  return settings;
}

bool storedOptionsOf(const std::vector<uint8_t>& bytes, StoredOptions* options) {
  // A longer record passes and its extra bytes are ignored; a shorter one leaves `options`
  // untouched.
  if (bytes.size() < sizeof(StoredOptions)) return false;
  memcpy(options, bytes.data(), sizeof(StoredOptions));
  return true;
}

const char* onOff(int value) { return value ? "on" : "off"; }

OriginalReading readOriginal(const StoredOptions& record) {
  OriginalReading original;
  // Without a usable quality nothing else about the original is reported: the reading keeps its
  // defaults, where quality 0 means unknown.
  if (!record.fromFile || record.originalQuality == 0 || record.originalQuality > 100)
    return original;
  original.quality = record.originalQuality;
  original.exact = (record.originalFlags & originalExact) != 0;
  original.smallerFile = (record.originalFlags & originalSmallerFile) != 0;
  original.progressive = (record.originalFlags & originalProgressive) != 0;
  original.fullColour = (record.originalFlags & originalFullColour) != 0;
  original.halfWidthColour = (record.originalFlags & originalHalfWidthColour) != 0;
  // Two factors share the byte, the horizontal one in the upper four bits: hex 21 gives 2 and 1.
  original.hSampling = record.originalSampling >> 4;
  original.vSampling = record.originalSampling & 15;
  return original;
}

}  // namespace

size_t storedRecordSize() { return sizeof(StoredOptions); }

std::vector<uint8_t> forgedRecord(const AcceptedSettings& settings,
                                  const std::vector<uint8_t>& existingRecord) {
  StoredOptions record = {};
  StoredOptions existing;
  // An empty or short record leaves the zeroed one in place; a whole one brings along the fields
  // not overwritten below.
  if (storedOptionsOf(existingRecord, &existing)) record = existing;
  record.needsDialog = 0;
  record.writePending = 1;
  for (const HostField& field : hostFields)
    putStored(reinterpret_cast<uint8_t*>(&record), settingRow(field.module),
              valueOf(settings, field));
  record.savedChoices |= settingsAccepted;
  // A save with settings flattens only as its own --background says, in the
  // host: a colour an earlier dialog chose is not this save's.
  record.savedChoices &= uint8_t(~savedBackgroundBits);
  // Without a choice on the command line, the drop bits of an earlier dialog stay in force.
  if (settings.metadataChosen)
    record.savedChoices &= uint8_t(~(dropDescriptiveMetadata | dropColourProfile));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(bytes, bytes + sizeof record);
}

bool readRecord(const std::vector<uint8_t>& bytes, RecordReading* reading) {
  StoredOptions record;
  if (!storedOptionsOf(bytes, &record)) return false;
  reading->needsDialog = record.needsDialog != 0;
  reading->fromFile = record.fromFile != 0;
  reading->written = record.written != 0;
  reading->writePending = record.writePending != 0;
  // Read by the module's own storedSettings, so the user is told what the module makes of the
  // bytes and not what the host put there.
  reading->settings = acceptedSettingsOf(storedSettings(reinterpret_cast<const uint8_t*>(&record)));
  reading->original = readOriginal(record);
  reading->dropsDescriptiveMetadata = (record.savedChoices & dropDescriptiveMetadata) != 0;
  reading->dropsColourProfile = (record.savedChoices & dropColourProfile) != 0;
  const uint8_t background =
      validBackground((record.savedChoices & savedBackgroundBits) >> savedBackgroundShift);
  // With keepColoursUnder nothing was flattened, and flattenedOnto keeps the null it starts with.
  if (background != keepColoursUnder) reading->flattenedOnto = backgroundColour(background).word;
  return true;
}

const char* samplingName(const AcceptedSettings& settings) {
  // betterImage wins: a sampling422 that is set beside it has no effect on the name.
  if (settings.betterImage) return "4:4:4";
  return settings.sampling422 ? "4:2:2" : "4:2:0";
}

const char* regionName(uint8_t smoothRegion) {
  static const char* const names[] = {"both", "fore", "back"};
  return smoothRegion < 3 ? names[smoothRegion] : "unknown";
}

const std::vector<SwitchOption>& switchOptions() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const std::vector<SwitchOption> options = [] {
    std::vector<SwitchOption> list;
    for (const HostField& field : hostFields) {
      const SettingRow& row = settingRow(field.module);
      // Rows without a flag cannot be given on the command line and are left out. The list takes
      // field.byte, so an on/off setting must be held as a byte in hostFields.
      if (row.range == SettingRange::onOff && row.flag)
        list.push_back({row.flag, row.costLabel, field.byte, row.defaultValue});
    }
    return list;
  }();
  return options;
}

void putEntrySettings(SizingEntry* entry, const AcceptedSettings& settings) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(entry);
  for (const HostField& field : hostFields) {
    const SettingRow& row = settingRow(field.module);
    // Only the bytes of the settings are written, so the entry's other fields keep what they hold.
    // Width 0 means that a sizing entry does not carry the setting.
    if (row.sizingWidth)
      putNumber(bytes + row.sizingOffset, row.sizingWidth, valueOf(settings, field));
  }
}

AcceptedSettings entrySettings(const SizingEntry& entry) {
  // Settings an entry does not carry keep the defaults of AcceptedSettings, and metadataChosen
  // stays false.
  AcceptedSettings settings;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&entry);
  for (const HostField& field : hostFields) {
    const SettingRow& row = settingRow(field.module);
    if (row.sizingWidth)
      setValue(settings, field, numberAt(bytes + row.sizingOffset, row.sizingWidth));
  }
  return settings;
}

// In the order of the command line's options: the numbers, the region, the switches.
std::string defaultSettingsText() {
  // The text comes from the initial values of AcceptedSettings, not from the defaultValue of the
  // settings table.
  const AcceptedSettings defaults;
  std::string text = std::to_string(defaults.quality) + ", " + std::to_string(defaults.smoothing) +
                     ", " + regionName(defaults.smoothRegion);
  for (const SwitchOption& option : switchOptions())
    text += std::string(", ") + onOff(defaults.*option.field);
  return text;
}
