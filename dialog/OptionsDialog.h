#pragma once

#include <windows.h>

class CompressionJob;

// Runs the options dialog (dialog 101) modally for the job, owned by
// parentWindow. True when the user accepted, false when the user cancelled;
// throws errNoMemory when the dialog could not be shown or ended otherwise.
bool runOptionsDialog(CompressionJob& job, HWND parentWindow, HINSTANCE instance);
