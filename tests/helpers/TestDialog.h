// A real dialog window for the custom controls: made from an in-memory
// template, visible, borderless, so that its client area is exactly the size
// asked for. Its messages go to a handler that a test sets, the way the options
// dialog hands its mouse and paint messages to its controls.
#pragma once

#include <windows.h>

#include <functional>

// The built Kestrel4.dll loaded into this process, whose resources the
// controls load.
HINSTANCE kestrelInstance();

class TestDialog {
 public:
  // What the dialog procedure answers for a message; false leaves it to the
  // default processing.
  using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;

  TestDialog(int left, int top, int width, int height);
  ~TestDialog();
  TestDialog(const TestDialog&) = delete;
  TestDialog& operator=(const TestDialog&) = delete;

  HWND get() const { return window_; }
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // A static child at that client rectangle, hidden unless asked otherwise.
  HWND addPlaceholder(int left, int top, int width, int height, DWORD style = 0);
  // Handles every message waiting for this thread.
  static void pump();

 private:
  static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  Handler handler_;
};

// What a window shows at (x, y) of its client area.
COLORREF pixelOf(HWND window, int x, int y);
// Fills a window's client area with one colour, straight onto the screen.
void fillClient(HWND window, COLORREF colour);
// A mouse message's lParam for client position (x, y), negative values included.
LPARAM pointParam(int x, int y);
