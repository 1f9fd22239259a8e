#include "dialog/MessagePump.h"

#include <string.h>
#include <windows.h>

namespace {

// The dialog box that a message is for, if any: the dialog class's top-level
// window above its target.
HWND dialogOf(const MSG& message) {
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  char name[8] = "";
  if (!root || !GetClassNameA(root, name, sizeof name) || strcmp(name, "#32770") != 0) {
    return nullptr;
  }
  return root;
}

}  // namespace

// A dialog's messages go through IsDialogMessage, as in its own modal loop, so
// that Tab, the dialog's keys and its message filters (IsDialogMessage calls
// them with MSGF_DIALOGBOX) work while a run pumps.
bool dispatchWaitingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(int(message.wParam));
      return false;
    }
    HWND dialog = dialogOf(message);
    if (dialog && IsDialogMessageA(dialog, &message)) continue;
    if (!dialog && CallMsgFilterA(&message, MSGF_DIALOGBOX)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return true;
}
