/*
 * Tries the full path in the ANSI code page first and falls back on the short form the file system
 * keeps. An answer must also fit in MAX_PATH with its terminator.
 */
#include "host/AnsiPath.h"

#include <windows.h>

#include "host/SystemError.h"
#include "host/TextEncoding.h"

AnsiPathOutcome ansiPathFor(const std::string& path, std::string* ansi, std::string* error) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(widen(path).c_str(), MAX_PATH, full, nullptr);
  // A buffer too small makes the call return the size it needs, hence the second test.
  if (length == 0 || length >= MAX_PATH) {
    *error = path + ": " + (length == 0 ? "not a valid path" : "the full path is too long");
    return AnsiPathOutcome::invalid;
  }
  if (ansiFormOf(std::wstring(full, length), ansi) && ansi->size() < MAX_PATH)
    return AnsiPathOutcome::found;
  wchar_t shortForm[MAX_PATH];
  const DWORD shortLength = GetShortPathNameW(full, shortForm, MAX_PATH);
  if (shortLength > 0 && shortLength < MAX_PATH &&
      ansiFormOf(std::wstring(shortForm, shortLength), ansi) && ansi->size() < MAX_PATH)
    return AnsiPathOutcome::found;
  ansi->clear();
  // Used only when shortLength is 0; the condition above then stopped before another conversion
  // could change the code.
  const DWORD code = GetLastError();
  if (shortLength == 0)
    *error = path + ": cannot open (" + systemErrorText(code) + ")";
  else
    *error = path + ": the module opens files by names of the ANSI code page " +
             std::to_string(GetACP()) +
             ", and this name has no such form, not even a short one; rename or copy the file";
  return AnsiPathOutcome::noAnsiForm;
}
