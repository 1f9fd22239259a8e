// The unattended alert watcher under load: a message box can be visible a
// moment before its caption and text are set, and the watcher must print its
// text, not an empty dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include "helpers/TestDialog.h"
#include "host/AlertWatcher.h"

namespace {

constexpr int messageTextId = 0xFFFF;

TEST(AlertWatcher, ReadsABoxOnlyOnceItsCaptionAndTextAreSet) {
  TestDialog box(40, 40, 200, 80);
  HWND text = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 180, 20, box.get(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(messageTextId)),
                              GetModuleHandleA(nullptr), nullptr);
  CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 40, 60, 20, box.get(),
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), GetModuleHandleA(nullptr),
                  nullptr);
  SetWindowTextA(box.get(), "");
  AlertWatcher watcher("", {}, WatchAction::close);
  // Fifteen looks of the watcher, far fewer than it waits for a box to be set.
  for (int i = 0; i < 15; i++) {
    TestDialog::pump();
    Sleep(20);
  }
  EXPECT_EQ(watcher.count(), 0u) << "read before its caption and text were set";

  SetWindowTextA(box.get(), "ALERT");
  SetWindowTextA(text, "The operation could not be completed because of an I/O error. #7");
  for (int i = 0; i < 500 && watcher.count() == 0; i++) {
    TestDialog::pump();
    Sleep(10);
  }
  ASSERT_EQ(watcher.count(), 1u);
  const SeenDialog seen = watcher.seen()[0];
  EXPECT_EQ(seen.caption, "ALERT");
  EXPECT_EQ(seen.text, "The operation could not be completed because of an I/O error. #7");
  EXPECT_EQ(seen.pressed, "OK");
}

// A window that goes as it is read (hidden, its caption read as empty) is
// not reported: the unattended save printed `dialog "" shown` for the options
// dialog as it closed. Its caption is read once whole and then as it goes.
WNDPROC originalProc = nullptr;
int captionReads = 0;

LRESULT CALLBACK goingWhenRead(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETTEXT && ++captionReads >= 2) {
    ShowWindow(window, SW_HIDE);
    if (wParam > 0) reinterpret_cast<wchar_t*>(lParam)[0] = 0;
    return 0;
  }
  return CallWindowProcW(originalProc, window, message, wParam, lParam);
}

TEST(AlertWatcher, IgnoresAWindowThatGoesAsItIsRead) {
  TestDialog box(40, 40, 200, 80);
  SetWindowTextW(box.get(), L"Going");
  captionReads = 0;
  originalProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(box.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(goingWhenRead)));
  AlertWatcher watcher("", {}, WatchAction::observe);
  for (int i = 0; i < 100 && captionReads < 2; i++) {
    TestDialog::pump();
    Sleep(10);
  }
  // Looks enough for a dialog without a caption, had it stayed.
  for (int i = 0; i < 80; i++) {
    TestDialog::pump();
    Sleep(20);
  }
  EXPECT_GE(captionReads, 2);
  EXPECT_EQ(watcher.count(), 0u) << "reported as \""
                                 << (watcher.count() ? watcher.seen()[0].caption : "") << "\"";
  SetWindowLongPtrW(box.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(originalProc));
}

}  // namespace
