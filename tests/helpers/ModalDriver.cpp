/*
 * Works a modal dialog from a second thread while the test's own thread sits in the dialog's loop.
 * The constructor starts that thread, which polls the constructing thread's windows for the
 * caption, runs the action on the dialog and then sets acted_. finish waits for the thread to end,
 * and the destructor calls it.
 */
#include "helpers/ModalDriver.h"

#include <string.h>

namespace {

// Long enough for a loaded machine, short of ctest's timeout of a test.
constexpr int waitSteps = 1000;
// 1000 steps of 10 ms make about ten seconds of waiting.
constexpr DWORD stepMilliseconds = 10;

struct DialogSearch {
  const char* caption;
  HWND found;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<DialogSearch*>(lParam);
  char className[32] = {};
  char caption[256] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, caption, sizeof caption);
  // #32770 is the system's window class for dialog boxes.
  if (strcmp(className, "#32770") == 0 && IsWindowVisible(window) &&
      strcmp(caption, search->caption) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

ModalDriver::ModalDriver(const char* caption, Action action)
    : caption_(caption), action_(std::move(action)), testThread_(GetCurrentThreadId()) {
  thread_ = CreateThread(nullptr, 0, drive, this, 0, nullptr);
}

ModalDriver::~ModalDriver() { finish(); }

void ModalDriver::finish() {
  if (!thread_) return;
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

HWND ModalDriver::waitForDialog() const {
  for (int step = 0; step < waitSteps; step++) {
    DialogSearch search{caption_, nullptr};
    EnumThreadWindows(testThread_, matchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(stepMilliseconds);
  }
  return nullptr;
}

DWORD WINAPI ModalDriver::drive(void* self) {
  auto* driver = static_cast<ModalDriver*>(self);
  HWND dialog = driver->waitForDialog();
  if (!dialog) return 0;
  driver->action_(dialog);
  driver->acted_ = true;
  return 0;
}

void clickButton(HWND dialog, int id) {
  // Posted, not sent, so the driver is not held up while the dialog handles the click.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void typeInto(HWND control, const char* text) {
  for (const char* c = text; *c; c++) {
    // The unsigned cast keeps characters above 127 from being sign-extended.
    SendMessageA(control, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)), 1);
  }
}
