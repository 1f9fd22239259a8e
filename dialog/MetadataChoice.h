// The options dialog's metadata part: two check boxes under the switches that
// keep or drop the descriptive blocks (EXIF, XMP, IPTC, comments) and the
// colour profile, and a note beside them with what the file will carry, a
// plain word when a profile the document has is dropped, and a word when the
// quality is above the original file's. The choice is the job's
// (job.metadata.choice); the registry keeps it between dialogs.
#pragma once

#include <windows.h>

class CompressionJob;

// WM_INITDIALOG, after the settings are shown: the boxes from the job's
// choice, disabled for kinds the document does not carry, and the note.
void showMetadataChoice(CompressionJob& job, HWND dialog);

// A click on either box: the choice into the job, and a new run, whose size
// counts the blocks now kept.
void metadataChoiceClicked(CompressionJob& job, HWND dialog);

// The note again, for a change of the settings or of the choice.
void showMetadataNote(const CompressionJob& job, HWND dialog);
