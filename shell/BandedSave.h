// WriteStart's path for settings that need only rows (engine/job/BandedWrite.h):
// the host's pixels are fetched in bands of rows, a first pass telling
// whether an RGB document is gray throughout (the whole-image path writes
// such a document as grayscale, and so does this one), a second pass feeding
// the compressor. The mask is not fetched: these settings smooth everywhere.
// A kept stream's check against the document goes through the same bands.
#pragma once

#include "engine/job/FinishedStream.h"
#include "engine/settings/CompressionSettings.h"
#include "shell/PluginGlobals.h"
#include "shell/StoredOptions.h"

// The settings as WriteStart's setters leave them in a new job for this
// document.
CompressionSettings storedSettingsForWrite(const FormatRecord* record,
                                           const StoredOptions* options);

// Writes the document into the host's file in bands and answers true when the
// stored settings allow it and no dialog is due; answers false, having done
// nothing, otherwise. Throws the run's ErrorCode on failure (errGeneric when
// the host cannot deliver a band).
bool writeStoredSettingsInBands(PluginGlobals* globals, const StoredOptions* options);

// Writes a kept stream into the host's file and answers true when it is the
// one the stored settings make of the document as it is now, checked a band
// of rows at a time; answers false, having written nothing, when it is not,
// or when a dialog is due or the settings smooth by region (the mask is then
// part of the check: the whole-image path makes it). Throws errGeneric when
// the host cannot deliver a band.
bool writeKeptStreamIfBandsMatch(PluginGlobals* globals, const FinishedStream& kept,
                                 const StoredOptions* options);
