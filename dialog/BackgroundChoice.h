// The options dialog's background row: for a document with an alpha channel,
// which a JPEG file cannot keep, the colour its pixels are laid over before
// they are compressed ("None" saves the colours under transparent pixels as
// they are), and a line that says what becomes of the transparency. The
// choice is the job's (job.background); the registry keeps it between
// dialogs, and the document's record for its write.
#pragma once

#include <windows.h>

class CompressionJob;

// WM_INITDIALOG: the entries, the job's choice selected (disabled for a
// document without an alpha channel), and the line.
void fillBackgroundCombo(const CompressionJob& job, HWND dialog);
// The line for the job's choice.
void showBackgroundNote(const CompressionJob& job, HWND dialog);
// The entry chosen in the box, or -1 when none is.
int chosenBackground(HWND dialog);
// The region buttons for the image as it now is: a flattened image has no
// alpha channel to confine smoothing to, and its region is Both.
void showRegionChoice(const CompressionJob& job, HWND dialog);
