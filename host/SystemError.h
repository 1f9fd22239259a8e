// The system's own words for a Win32 error code, for messages to the user.
#pragma once

#include <windows.h>

#include <string>

// "Path not found, error 3"; just "error N" when the system has no text.
std::string systemErrorText(DWORD code);
