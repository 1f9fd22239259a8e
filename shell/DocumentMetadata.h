// What a document carries beside its pixels: the metadata blocks that the host
// keeps in FormatRecord::metadata (when it keeps them), and what the
// StoredOptions record knows of the file the document was read from.
#pragma once

#include "engine/metadata/MetadataMarkers.h"
#include "engine/reading/JpegDecoder.h"
#include "engine/reading/OriginalSettings.h"
#include "engine/settings/DocumentSettings.h"
#include "shell/PluginGlobals.h"
#include "shell/StoredOptions.h"

// ReadStart: a new handle with the file's metadata record into the host's
// metadata field (null when the file has none); nothing for a host that does
// not keep metadata. When the host gives no handle that large, the image
// still opens, with a record that only says the metadata was lost.
void deliverMetadata(PluginGlobals* globals, const DecodedImage& image);

// ReadStart: the print resolution the file states, in inches or centimetres,
// into the host's imageHRes and imageVRes (16.16 pixels per inch); they are
// left as the host set them for a file that states none.
void deliverPrintResolution(FormatRecord* record, const PrintDensity& density);

// The JFIF density for the host's resolution: dots per inch, or per
// centimetre for a resolution that is a whole number of those and not of
// inches (so a file in centimetres saves as it was read); none (0, 1 x 1)
// when the host's is 0 or less.
PrintDensity densityForResolution(int32_t hRes, int32_t vRes);

// ReadStart: the file's quality, progressive flag and sampling into the record.
void noteOriginalSettings(StoredOptions* options, const DecodedImage& image);

// The record's knowledge of the original file, for a job.
OriginalSettings originalSettingsOf(const StoredOptions* options);

// The settings the record holds once settings have been accepted for the
// document (in the dialog, or by a save without it), for a job; unknown
// before that, and for a record of an earlier version, which cannot say.
DocumentSettings documentSettingsOf(const StoredOptions* options);

// The host's metadata with the choice the record holds; no blocks when the
// host keeps none.
MetadataToWrite documentMetadata(const PluginGlobals* globals, const StoredOptions* options);

// After the dialog's OK: the choice and the fact that settings were accepted.
void storeMetadataChoice(StoredOptions* options, const MetadataChoice& choice);
// The colour the document is flattened onto (engine/settings/Backgrounds.h),
// as the record keeps it; keepColoursUnder without a record.
uint8_t storedBackground(const StoredOptions* options);
void storeBackground(StoredOptions* options, uint8_t background);
