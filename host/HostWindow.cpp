/*
 * Registers a window class with default behaviour and keeps one window of it for the object's
 * lifetime; if either step fails, handle() is null.
 */
#include "host/HostWindow.h"

namespace {

const char windowClassName[] = "KestrelHostWindow";

LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

bool registerWindowClass(HINSTANCE instance) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = hostWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // Win32 takes a system colour index plus one in place of a brush, so that index 0 is not read as
  // no brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  windowClass.lpszClassName = windowClassName;
  // A second registration fails with "class already exists", which is fine.
  return RegisterClassA(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HostWindow::HostWindow(bool visible) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!registerWindowClass(instance)) return;
  window_ = CreateWindowExA(0, windowClassName, "Kestrel Host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
  if (window_ && visible) ShowWindow(window_, SW_SHOWNORMAL);
}

HostWindow::~HostWindow() {
  // DestroyWindow works only on the thread that made the window, so the object must be destroyed
  // there.
  if (window_) DestroyWindow(window_);
}
