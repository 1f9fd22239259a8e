/*
 * Moves what belongs to a document besides its pixels between the decoder, the host's record and
 * the StoredOptions record. On reading, the metadata and print resolution go to the host and the
 * file's own settings are noted in the options; on saving, these are turned back into the
 * metadata, density and settings for a job. The savedChoices byte is shared by several functions:
 * it holds the accepted mark, the two drop flags and the background, so each writer must preserve
 * the bits it does not own.
 */
#include "shell/DocumentMetadata.h"

#include <string.h>

#include "api/HostApi.h"
#include "api/MetadataRecord.h"
#include "engine/metadata/MetadataBlocks.h"
#include "engine/settings/Backgrounds.h"
#include "engine/settings/SettingsTable.h"

namespace {

// Only exactly 1 counts as yes; another nonzero value is taken as no.
bool hostKeepsMetadata(const FormatRecord* record) { return record->keepsMetadata == 1; }

constexpr uint64_t oneInch = 1 << 16;  // 16.16 pixels per inch

// 16.16 pixels per inch of `dots` per centimetre, rounded: 2.54 cm an inch.
int32_t perInchOfPerCentimetre(uint16_t dots) {
  // 118 dots per centimetre give 19642450, about 299.72 per inch. The product needs 64 bits: at
  // 300 dots it already passes 32.
  return int32_t((uint64_t(dots) * 254 * oneInch + 50) / 100);
}

// The JFIF density nearest a 16.16 resolution in `unit`, 1 to 65535.
uint16_t densityIn(int32_t resolution, uint8_t unit) {
  // Half the divisor is added before dividing, so the result is rounded: 19642450 gives 118 per
  // centimetre and 300 per inch.
  const uint64_t dots = unit == 2 ? (uint64_t(resolution) * 100 + 127 * oneInch) / (254 * oneInch)
                                  : (uint64_t(resolution) + oneInch / 2) / oneInch;
  // A tiny resolution becomes 1, as a density of 0 would state none, and the upper limit keeps the
  // number within 16 bits.
  return uint16_t(dots < 1 ? 1 : dots > 65535 ? 65535 : dots);
}

// Converts to dots and back and asks for the same number. 300 per inch is 19660800; in centimetres
// it rounds to 118, which comes back as 19642450, so it is not whole there.
bool wholeIn(int32_t resolution, uint8_t unit) {
  const uint16_t dots = densityIn(resolution, unit);
  return (unit == 2 ? perInchOfPerCentimetre(dots) : int32_t(dots * oneInch)) == resolution;
}

// A host that has no room for the metadata still gets the image, and one
// entry that says what was lost.
void deliverNoRoom(FormatRecord* record, size_t lostBytes) {
  MetadataRecordBuilder lost;
  lost.appendDropped(0, 0, DropNoRoom, lostBytes);
  Handle handle = record->hostNewHdl(int32_t(lost.size()));
  // When even this small handle is refused, the host's field stays null, as deliverMetadata left
  // it.
  if (!handle || !*handle) return;
  memcpy(*handle, lost.bytes(), lost.size());
  record->metadata = handle;
}

}  // namespace

void deliverMetadata(PluginGlobals* globals, const DecodedImage& image) {
  FormatRecord* record = globals->record();
  if (!hostKeepsMetadata(record)) return;
  // Cleared first, so that a file without metadata, or a failed allocation, does not leave an
  // earlier handle in the field.
  record->metadata = nullptr;
  if (!image.metadata) return;
  // The host takes a signed 32-bit size; a larger record skips the call and is treated like a
  // refused handle.
  Handle handle =
      image.metadataBytes <= INT32_MAX ? record->hostNewHdl(int32_t(image.metadataBytes)) : nullptr;
  if (!handle || !*handle) {
    deliverNoRoom(record, image.metadataBytes);
    return;
  }
  memcpy(*handle, image.metadata, image.metadataBytes);
  record->metadata = handle;
}

void deliverPrintResolution(FormatRecord* record, const PrintDensity& density) {
  // Both axes must be stated, or neither is changed. Any other unit, such as JFIF's 0 for a bare
  // aspect ratio, gives no resolution.
  if ((density.unit != 1 && density.unit != 2) || density.x == 0 || density.y == 0) return;
  if (density.unit == 1) {
    record->imageHRes = int32_t(density.x * oneInch);
    record->imageVRes = int32_t(density.y * oneInch);
  } else {
    record->imageHRes = perInchOfPerCentimetre(density.x);
    record->imageVRes = perInchOfPerCentimetre(density.y);
  }
}

PrintDensity densityForResolution(int32_t hRes, int32_t vRes) {
  if (hRes <= 0 || vRes <= 0) return PrintDensity();
  // Centimetres are chosen only when both axes are whole in them and not both whole in inches.
  // 19642450 on both axes gives 118 per centimetre; 254 per inch is also exactly 100 per
  // centimetre but stays in inches, and 72.5, whole in neither, becomes 73 per inch.
  const uint8_t unit =
      !(wholeIn(hRes, 1) && wholeIn(vRes, 1)) && wholeIn(hRes, 2) && wholeIn(vRes, 2) ? 2 : 1;
  return PrintDensity{unit, densityIn(hRes, unit), densityIn(vRes, unit)};
}

void noteOriginalSettings(StoredOptions* options, const DecodedImage& image) {
  options->originalQuality = image.quality.quality;
  uint8_t flags = 0;
  if (image.progressive) flags |= originalProgressive;
  if (image.firstHSampling == 1 && image.firstVSampling == 1) flags |= originalFullColour;
  if (image.quality.exact) flags |= originalExact;
  if (image.quality.smallerFile) flags |= originalSmallerFile;
  if (image.halfWidthColour) flags |= originalHalfWidthColour;
  options->originalFlags = flags;
  // Horizontal factor in the high four bits, vertical in the low four: 2 by 1 is stored as 0x21.
  // originalSettingsOf splits them the same way.
  options->originalSampling =
      uint8_t((image.firstHSampling & 15) << 4 | (image.firstVSampling & 15));
}

OriginalSettings originalSettingsOf(const StoredOptions* options) {
  OriginalSettings original;
  // A quality of 0 means none was noted, so the defaults are returned with the original not known.
  if (!options || !options->fromFile || options->originalQuality == 0) return original;
  original.known = true;
  original.exact = (options->originalFlags & originalExact) != 0;
  original.hSampling = options->originalSampling >> 4;
  original.vSampling = options->originalSampling & 15;
  original.settings.quality = options->originalQuality > 100 ? 100 : options->originalQuality;
  original.settings.smoothing = 0;
  original.settings.progressive = (options->originalFlags & originalProgressive) ? 1 : 0;
  original.settings.betterImage = (options->originalFlags & originalFullColour) ? 1 : 0;
  original.settings.smallerFile = (options->originalFlags & originalSmallerFile) ? 1 : 0;
  original.settings.sampling422 = (options->originalFlags & originalHalfWidthColour) ? 1 : 0;
  // True until settings are accepted for the document, the point from which documentSettingsOf
  // answers with the record's own.
  original.startFromOriginal = (options->savedChoices & settingsAccepted) == 0;
  return original;
}

DocumentSettings documentSettingsOf(const StoredOptions* options) {
  DocumentSettings saved;
  if (!options || (options->savedChoices & settingsAccepted) == 0) return saved;
  saved.known = true;
  // The record's settings through the one clamp every way in shares.
  saved.settings = storedSettings(reinterpret_cast<const uint8_t*>(options));
  return saved;
}

MetadataToWrite documentMetadata(const PluginGlobals* globals, const StoredOptions* options) {
  MetadataToWrite metadata;
  const FormatRecord* record = globals->record();
  if (hostKeepsMetadata(record) && record->metadata && *record->metadata) {
    // Points into the host's block without copying, so the result must be used before that handle
    // is moved or freed.
    metadata.record = reinterpret_cast<const uint8_t*>(*record->metadata);
    // The host keeps at least the bytes the record's header states.
    metadata.recordBytes = metadataRecordTotal(metadata.record, UINT32_MAX);
  }
  metadata.density = densityForResolution(record->imageHRes, record->imageVRes);
  if (options) {
    // The bits say what to drop, so a zero byte keeps everything.
    metadata.choice.keepDescriptive = (options->savedChoices & dropDescriptiveMetadata) == 0;
    metadata.choice.keepProfile = (options->savedChoices & dropColourProfile) == 0;
  }
  return metadata;
}

void storeMetadataChoice(StoredOptions* options, const MetadataChoice& choice) {
  // Starts from the accepted mark and the background bits alone, so drop flags from an earlier
  // choice are cleared before the new ones are set.
  uint8_t choices = settingsAccepted | (options->savedChoices & savedBackgroundBits);
  if (!choice.keepDescriptive) choices |= dropDescriptiveMetadata;
  if (!choice.keepProfile) choices |= dropColourProfile;
  options->savedChoices = choices;
}

uint8_t storedBackground(const StoredOptions* options) {
  if (!options) return keepColoursUnder;
  return validBackground((options->savedChoices & savedBackgroundBits) >> savedBackgroundShift);
}

void storeBackground(StoredOptions* options, uint8_t background) {
  // The old background bits are cleared before the new ones go in, or the two numbers would mix.
  // The accepted mark is not touched, so storing a background does not by itself count as
  // accepting settings.
  options->savedChoices = uint8_t((options->savedChoices & ~savedBackgroundBits) |
                                  (validBackground(background) << savedBackgroundShift));
}
