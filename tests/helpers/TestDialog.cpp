/*
 * Creates a borderless popup dialog from an in-memory template and passes its messages to a test's
 * handler. The constructor hands its own address to the creation call, WM_INITDIALOG stores it in
 * the window's DWLP_USER slot, and the dialog procedure reads it back for later messages. Until a
 * handler is set, messages get the default processing.
 */
#include "helpers/TestDialog.h"

#include <gtest/gtest.h>

#include "api/Owners.h"
#include "helpers/KestrelUnderTest.h"

HINSTANCE kestrelInstance() {
  // Loaded on the first call only: a failed load stays null, and each later call reports the
  // failure again.
  static HINSTANCE instance = LoadLibraryA((testProgramFolder() + "Kestrel4.dll").c_str());
  if (!instance) ADD_FAILURE() << "cannot load Kestrel4.dll";
  return instance;
}

namespace {

// An empty template: no controls, no font, no caption.
struct EmptyDialogTemplate {
  DLGTEMPLATE header;
  // Zero in these three words means no menu, the standard dialog class and an empty title.
  WORD menu;
  WORD windowClass;
  WORD title;
};

}  // namespace

TestDialog::TestDialog(int left, int top, int width, int height) {
  alignas(4) EmptyDialogTemplate layout = {};
  layout.header.style = WS_POPUP;
  window_ = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &layout.header, nullptr,
                                       dialogProc, reinterpret_cast<LPARAM>(this));
  if (!window_) {
    ADD_FAILURE() << "cannot create the test dialog";
    return;
  }
  // The size is set here because a template counts in dialog units, while this call takes pixels.
  SetWindowPos(window_, HWND_TOP, left, top, width, height, SWP_SHOWWINDOW);
  pump();
}

TestDialog::~TestDialog() {
  // Destroying sends the last messages synchronously, while the handler still exists.
  if (window_) DestroyWindow(window_);
  pump();
}

HWND TestDialog::addPlaceholder(int left, int top, int width, int height, DWORD style) {
  HWND item = CreateWindowExA(0, "STATIC", "", WS_CHILD | style, left, top, width, height, window_,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(item, nullptr);
  return item;
}

void TestDialog::pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

INT_PTR CALLBACK TestDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    return TRUE;
  }
  auto* dialog = reinterpret_cast<TestDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  if (!dialog || !dialog->handler_) return FALSE;
  return dialog->handler_(message, wParam, lParam) ? TRUE : FALSE;
}

COLORREF pixelOf(HWND window, int x, int y) {
  WindowDC dc(window);
  return GetPixel(dc.get(), x, y);
}

void fillClient(HWND window, COLORREF colour) {
  WindowDC dc(window);
  GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc.get(), &client, brush.get());
}

LPARAM pointParam(int x, int y) {
  // Each coordinate keeps its low 16 bits: (-1, 2) becomes 0x0002FFFF, whose low word reads as -1
  // when taken as signed.
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)),
                    static_cast<WORD>(static_cast<int16_t>(y)));
}
