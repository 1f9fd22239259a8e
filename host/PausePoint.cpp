/*
 * Compares one environment variable with the point's name and, on a match, writes the note before
 * it starts polling for a signal, so a reader of the note finds the host held.
 */
#include "host/PausePoint.h"

#include <string.h>
#include <windows.h>

#include "api/Owners.h"
#include "host/Interruption.h"

namespace {

constexpr DWORD pollMilliseconds = 10;

bool pauseIsAskedAt(const char* point) {
  char value[128];
  const DWORD length = GetEnvironmentVariableA("KESTREL_HOST_PAUSE_AT", value, sizeof value);
  // A value too long for the buffer returns the size it needs, which fails this test and counts as
  // no match.
  return length > 0 && length < sizeof value && strcmp(value, point) == 0;
}

void writeNote(const char* point) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"KESTREL_HOST_PAUSE_NOTE", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  OwnedHandle note(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (note.valid()) WriteFile(note.get(), point, DWORD(strlen(point)), &written, nullptr);
}

}  // namespace

void pausePoint(const char* point) {
  if (!pauseIsAskedAt(point)) return;
  writeNote(point);
  while (!interrupted()) Sleep(pollMilliseconds);
}
