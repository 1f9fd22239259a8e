#pragma once

#include <windows.h>

#include "shell/PluginGlobals.h"

// The text shown for a code; codes outside the table get the text of code 0.
const char* errorMessageFor(ErrorCode code);

// Shows the "ALERT" box for globals->errorCode, owned by the host's window
// (ownerWindow), and waits until the user closes it.
void ShowErrorAlert(const PluginGlobals* globals, HWND owner);
