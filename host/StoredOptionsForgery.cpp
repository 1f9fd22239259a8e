/*
 * Translates between the opaque bytes kept with a document and the fields of StoredOptions. Both
 * directions first copy the bytes into a local struct through storedOptionsOf, so a short vector
 * is refused in one place. Writing lays the accepted settings over the existing record, if there
 * is one; reading fills a RecordReading and lets readOriginal judge whether the figures of the
 * original file can be used.
 */
#include "host/StoredOptionsForgery.h"

#include <string.h>

#include "shell/StoredOptions.h"

namespace {

// Bytes beyond the struct are ignored; with fewer, *options stays as it was, so callers must test
// the result before reading it.
bool storedOptionsOf(const std::vector<uint8_t>& bytes, StoredOptions* options) {
  if (bytes.size() < sizeof(StoredOptions)) return false;
  memcpy(options, bytes.data(), sizeof(StoredOptions));
  return true;
}

const char* onOff(int value) { return value ? "on" : "off"; }

OriginalReading readOriginal(const StoredOptions& record) {
  OriginalReading original;
  // Without a file behind the record, or with a quality outside 1..100, the defaults go back, and
  // their quality 0 means unknown.
  if (!record.fromFile || record.originalQuality == 0 || record.originalQuality > 100)
    return original;
  original.quality = record.originalQuality;
  original.exact = (record.originalFlags & originalExact) != 0;
  original.progressive = (record.originalFlags & originalProgressive) != 0;
  original.fullColour = (record.originalFlags & originalFullColour) != 0;
  // One byte packs both factors, horizontal in the high four bits: 0x21 gives 2 and 1.
  original.hSampling = record.originalSampling >> 4;
  original.vSampling = record.originalSampling & 15;
  return original;
}

}  // namespace

size_t storedRecordSize() { return sizeof(StoredOptions); }

std::vector<uint8_t> forgedRecord(const AcceptedSettings& settings,
                                  const std::vector<uint8_t>& existingRecord) {
  // Zeroed, so that fields not set below are 0 when no existing record supplies them.
  StoredOptions record = {};
  StoredOptions existing;
  if (storedOptionsOf(existingRecord, &existing)) record = existing;
  record.needsDialog = 0;
  record.writePending = 1;
  record.quality = settings.quality;
  record.smoothing = settings.smoothing;
  record.progressive = settings.progressive;
  record.betterImage = settings.betterImage;
  record.optimizeHuffman = settings.optimizeHuffman;
  record.smoothRegion = settings.smoothRegion;
  // Or-ed in, because the same field carries the metadata choices, which must survive.
  record.savedChoices |= settingsAccepted;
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
  reading->settings.quality = record.quality;
  reading->settings.smoothing = record.smoothing;
  reading->settings.progressive = record.progressive;
  reading->settings.betterImage = record.betterImage;
  reading->settings.optimizeHuffman = record.optimizeHuffman;
  reading->settings.smoothRegion = record.smoothRegion;
  reading->original = readOriginal(record);
  reading->dropsDescriptiveMetadata = (record.savedChoices & dropDescriptiveMetadata) != 0;
  reading->dropsColourProfile = (record.savedChoices & dropColourProfile) != 0;
  return true;
}

const char* regionName(uint8_t smoothRegion) {
  static const char* const names[] = {"both", "fore", "back"};
  // The index is unsigned, so the upper bound is the only check needed.
  return smoothRegion < 3 ? names[smoothRegion] : "unknown";
}

std::string defaultSettingsText() {
  const AcceptedSettings defaults;
  return std::to_string(defaults.quality) + ", " + std::to_string(defaults.smoothing) + ", " +
         onOff(defaults.progressive) + ", " + onOff(defaults.betterImage) + ", " +
         onOff(defaults.optimizeHuffman) + ", " + regionName(defaults.smoothRegion);
}
