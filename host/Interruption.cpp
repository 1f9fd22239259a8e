#include "host/Interruption.h"

#include <windows.h>

#include <atomic>

#include "api/Owners.h"
#include "host/WindowText.h"

namespace {

constexpr int sigintStatus = 128 + 2;
constexpr int sigtermStatus = 128 + 15;

// Written by the control handler's thread, read by the main thread.
std::atomic<int> arrivedStatus{0};

// The launcher's note says which signal it turned into a SIGINT.
bool launcherSawTerm() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"KESTREL_SIGNAL_NOTE", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  OwnedHandle note(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  char text[8] = {};
  DWORD got = 0;
  return note.valid() && ReadFile(note.get(), text, sizeof text - 1, &got, nullptr) && got >= 4 &&
         memcmp(text, "TERM", 4) == 0;
}

// A modal dialog keeps the main thread in its loop: Cancel ends it, as a
// person at the screen would.
void cancelDialogs() {
  for (HWND dialog : visibleDialogsOfThisProcess())
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void noteArrival(int status) {
  int none = 0;
  if (arrivedStatus.compare_exchange_strong(none, status)) cancelDialogs();
}

// Runs on a thread that the system starts for the event. Answering TRUE keeps
// the default handler, which would end the process, from running.
BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: noteArrival(launcherSawTerm() ? sigtermStatus : sigintStatus); return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: noteArrival(sigtermStatus); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void installInterruptHandler() { SetConsoleCtrlHandler(onControlEvent, TRUE); }

bool interrupted() { return arrivedStatus.load() != 0; }

int interruptedStatus() { return arrivedStatus.load(); }

std::string interruptedSignalName() {
  return arrivedStatus.load() == sigtermStatus ? "SIGTERM" : "SIGINT (Ctrl-C)";
}

void simulateInterrupt(bool terminate) { noteArrival(terminate ? sigtermStatus : sigintStatus); }
