#include "support/PromptClose.h"

namespace {

// A window whose style has lost WS_VISIBLE this way stays mapped on the
// display, and the hide that follows finds nothing to hide: Windows and Wine
// skip SWP_HIDEWINDOW for a window that is not visible.
void forgetVisible(HWND window) {
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  if (style & WS_VISIBLE) SetWindowLongA(window, GWL_STYLE, style & ~WS_VISIBLE);
}

}  // namespace

void endDialogPromptly(HWND dialog, INT_PTR result) {
  forgetVisible(dialog);
  EndDialog(dialog, result);
}

void destroyWindowPromptly(HWND window) {
  forgetVisible(window);
  DestroyWindow(window);
}
