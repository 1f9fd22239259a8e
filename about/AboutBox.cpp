#include "about/AboutBox.h"

namespace {

// The picture and the scrolling credits are drawn here once the About artwork
// exists; until then the box has no content of its own and closes at once.
INT_PTR CALLBACK aboutDialogProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    EndDialog(window, 1);
    return FALSE;
  }
  return FALSE;
}

}  // namespace

INT_PTR showAboutBox(HWND parent, HINSTANCE instance) {
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(118), parent, aboutDialogProc, 0);
}
