/*
 * Reads the text and class names of windows and finds this process's visible dialogs by the
 * system's dialog class, #32770. Text is requested with a time limit, so a window that does not
 * respond cannot hold up the caller for good.
 */
#include "host/WindowText.h"

#include "host/TextEncoding.h"

namespace {

BOOL CALLBACK collectDialog(HWND window, LPARAM context) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
      windowClassName(window) == "#32770")
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  // TRUE keeps EnumWindows going, so several dialogs can be found.
  return TRUE;
}

}  // namespace

bool readWindowText(HWND window, std::string* result) {
  wchar_t text[2048] = L"";
  DWORD_PTR copied = 0;
  result->clear();
  if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0],
                           reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, watcherMessageTimeout,
                           &copied))
    return false;
  // A count that does not fit the buffer is taken as no text.
  const size_t length = copied < sizeof text / sizeof text[0] ? copied : 0;
  *result = utf8Of(std::wstring(text, length));
  return true;
}

std::string windowText(HWND window) {
  std::string text;
  readWindowText(window, &text);
  return text;
}

std::string windowClassName(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::vector<HWND> visibleDialogsOfThisProcess() {
  std::vector<HWND> found;
  EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}
