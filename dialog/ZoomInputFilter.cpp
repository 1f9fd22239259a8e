#include "dialog/ZoomInputFilter.h"

#include "dialog/PreviewPanes.h"

namespace {

// The panes of the dialog that the message is for, if it is an options
// dialog's.
PreviewPanes* panesFor(const MSG& message) {
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  return root ? PreviewPanes::ofDialog(root) : nullptr;
}

bool zoomed(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_MOUSEWHEEL) return false;
  PreviewPanes* panes = panesFor(message);
  if (!panes) return false;
  if (message.message == WM_MOUSEWHEEL) {
    const POINT screen = {short(LOWORD(message.lParam)), short(HIWORD(message.lParam))};
    return panes->wheelAt(screen, short(HIWORD(message.wParam)));
  }
  // GetKeyState: the state as of the key messages the thread has taken so
  // far, which is what belongs with this one.
  if (GetKeyState(VK_CONTROL) >= 0) return false;
  return panes->zoomKey(message.wParam);
}

// "If the hook procedure processed the message, it may return a nonzero value
// to prevent the system from passing the message to the target window
// procedure." IsDialogMessage calls the filter with MSGF_DIALOGBOX.
LRESULT CALLBACK filterMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_DIALOGBOX && lParam && zoomed(*reinterpret_cast<const MSG*>(lParam))) {
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

ZoomInputFilter::ZoomInputFilter()
    : hook_(SetWindowsHookExA(WH_MSGFILTER, filterMessage, nullptr, GetCurrentThreadId())) {}

ZoomInputFilter::~ZoomInputFilter() {
  if (hook_) UnhookWindowsHookEx(hook_);
}
