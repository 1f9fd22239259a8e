// Ctrl+0, Ctrl+1, Ctrl+Plus and Ctrl+Minus from a control of the dialog, and
// the wheel over a pane while another control has the focus: the panes' input
// filter as a dialog's loop calls it (IsDialogMessage), on a dialog of the
// test's own thread, whose key state the test sets as the keyboard would.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "dialog/PreviewPanes.h"
#include "dialog/ZoomInputFilter.h"
#include "engine/job/CompressionJob.h"
#include "helpers/TestDialog.h"
#include "helpers/TestImage.h"

namespace {

class ZoomKeys : public testing::Test {
 protected:
  ZoomKeys()
      : image(colourImage(900, 600)),
        job(image.width, image.height, image.pixels.data(), image.rowBytes, nullptr, 0) {
    const PanePlacement where = {dialog.get(), dialog.addPlaceholder(10, 10, 202, 202),
                                 dialog.addPlaceholder(240, 10, 202, 202), nullptr,
                                 kestrelInstance()};
    panes = std::make_unique<PreviewPanes>(where, job, ZoomLevel::actual, true, true);
    edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 215, 60, 14,
                           dialog.get(), nullptr, GetModuleHandleA(nullptr), nullptr);
    SetFocus(edit);
  }
  ~ZoomKeys() override { setCtrl(false); }

  static void setCtrl(bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  }

  // The dialog's loop: every waiting message through IsDialogMessage.
  void loop() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (IsDialogMessageA(dialog.get(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  void key(WORD virtualKey, bool withCtrl) {
    setCtrl(withCtrl);
    ASSERT_EQ(GetKeyState(VK_CONTROL) < 0, withCtrl);
    PostMessageA(edit, WM_KEYDOWN, virtualKey, 1);
    PostMessageA(edit, WM_KEYUP, virtualKey, 0xC0000001);
    loop();
    setCtrl(false);
  }

  void wheel(HWND over, int notches, int delta = WHEEL_DELTA) {
    POINT at = {100, 100};
    ClientToScreen(over, &at);
    PostMessageA(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, delta * notches), MAKELPARAM(at.x, at.y));
    loop();
  }

  std::string editText() const {
    char text[16] = "";
    GetWindowTextA(edit, text, sizeof text);
    return text;
  }

  TestDialog dialog{0, 0, 460, 240};
  TestImage image;
  CompressionJob job;
  ZoomInputFilter filter;
  std::unique_ptr<PreviewPanes> panes;
  HWND edit = nullptr;
};

TEST_F(ZoomKeys, CtrlKeysSetTheLevelFromAnyControl) {
  const struct {
    WORD key;
    ZoomLevel level;
  } steps[] = {
      {'0', ZoomLevel::fit},
      {VK_OEM_PLUS, ZoomLevel::quarter},
      {VK_ADD, ZoomLevel::half},
      {'1', ZoomLevel::actual},
      {VK_OEM_PLUS, ZoomLevel::twice},
      {VK_OEM_PLUS, ZoomLevel::fourTimes},
      {VK_OEM_PLUS, ZoomLevel::fourTimes},
      {VK_OEM_MINUS, ZoomLevel::twice},
      {VK_SUBTRACT, ZoomLevel::actual},
      {VK_NUMPAD0, ZoomLevel::fit},
      {VK_OEM_MINUS, ZoomLevel::fit},  // nothing lies below Fit (22 % here)
      {VK_NUMPAD1, ZoomLevel::actual},
  };
  for (const auto& step : steps) {
    key(step.key, true);
    EXPECT_EQ(panes->viewport().level(), step.level) << "key " << step.key;
  }
  // Ctrl+Plus keeps the middle of the panes in place.
  EXPECT_EQ(panes->viewport().panX(), (200 - 900) / 2);
  EXPECT_EQ(editText(), "") << "a Ctrl key handled goes no further";
  // Without Ctrl the keys are the control's.
  key('0', false);
  EXPECT_EQ(panes->viewport().level(), ZoomLevel::actual);
}

TEST_F(ZoomKeys, WheelOverEitherPaneZoomsWhateverHasTheFocus) {
  wheel(panes->jpegPane().window(), 1);
  EXPECT_EQ(panes->viewport().level(), ZoomLevel::twice);
  wheel(panes->sourcePane().window(), -1);
  wheel(panes->sourcePane().window(), -1);
  EXPECT_EQ(panes->viewport().level(), ZoomLevel::half);
  // A finer wheel's parts of a notch add up to one step.
  wheel(panes->jpegPane().window(), 1, WHEEL_DELTA / 2);
  EXPECT_EQ(panes->viewport().level(), ZoomLevel::half);
  wheel(panes->jpegPane().window(), 1, WHEEL_DELTA / 2);
  EXPECT_EQ(panes->viewport().level(), ZoomLevel::actual);
  // Elsewhere the wheel is the focus's own.
  wheel(edit, 1);
  EXPECT_EQ(panes->viewport().level(), ZoomLevel::actual);
}

}  // namespace
