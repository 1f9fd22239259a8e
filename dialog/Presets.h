// The options dialog's presets and remembered state: loaded when the dialog
// opens (registry values, the preset file, the built-in "Default" at position
// 0 and "Last settings" at 1), offered in combo box 1010, added and deleted by
// the user, and saved when the dialog closes. The controller calls these at the
// points named with each; combo 1010 always mirrors job.presets entry for entry.
#pragma once

#include <windows.h>

#include "dialog/NamePrompt.h"

class CompressionJob;

// First step of the dialog's initialisation: the Show flags and speed into the
// job, the target size into edit 1065, the preset file (an unreadable one
// counts as empty, silently) into job.presets with "Default" and "Last
// settings" in front; then the starting settings are applied to the job with
// its view detached, so that no control is touched and no run is posted: the
// document's own when it was saved before, the original file's when it was
// read from a JPEG and nothing has been accepted for it yet, else "Last
// settings". Throws errNoMemory, leaving job.presets null.
void restoreDialogState(CompressionJob& job, HWND dialog);

// Enables combo 1010, inserts every preset's name in list order, then
// "Original" and "Document settings" where the document has them, and selects
// the entry the settings were started from.
void fillPresetCombo(CompressionJob& job, HWND dialog);

// CBN_SELCHANGE of combo 1010: applies the selected preset; "Delete Preset" is
// enabled exactly for the user's presets (position 2 on).
void presetSelected(CompressionJob& job, HWND dialog);

// Asks for a name and appends a copy of the job's settings under it, selected
// in the combo box. Cancel and every failure leave the list and the combo box
// as they were.
void addPreset(CompressionJob& job, HWND dialog);

// Removes the selected preset and selects "Last settings" without applying it.
void deletePreset(CompressionJob& job, HWND dialog);

// Last step while the dialog still exists: the registry values from the job and
// edit 1065, then the preset file in its stored form (the job's settings under
// an empty name first, then the user's presets). Failures are dropped.
void persistDialogState(CompressionJob& job, HWND dialog);
