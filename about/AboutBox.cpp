#include "about/AboutBox.h"

namespace {

constexpr int aboutDialogId = 118;

// The box closes on a click, the space bar or Enter; Escape and other keys
// leave it open.
INT_PTR CALLBACK aboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return FALSE;  // no focus to set: the box has no controls
    case WM_LBUTTONDOWN: EndDialog(window, 1); return TRUE;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) EndDialog(window, 1);
      return TRUE;
    case WM_COMMAND:
      // Enter arrives as IDOK with notification 0 and no control.
      if (wParam == IDOK && lParam == 0) EndDialog(window, 1);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

INT_PTR showAboutBox(HWND parent, HINSTANCE instance) {
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(aboutDialogId), parent, aboutDialogProc, 0);
}
