#include "dialog/MessagePump.h"

#include <windows.h>

bool dispatchWaitingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(int(message.wParam));
      return false;
    }
    // The dialog's message filters see what the pump takes, as they see what
    // its modal loop takes; a message a filter handled goes no further.
    if (CallMsgFilterA(&message, MSGF_DIALOGBOX)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return true;
}
