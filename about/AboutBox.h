#pragma once

#include <windows.h>

// Runs the About box (dialog 118) modally, owned by parent; returns the
// dialog's result, which the About selector ignores.
INT_PTR showAboutBox(HWND parent, HINSTANCE instance);
