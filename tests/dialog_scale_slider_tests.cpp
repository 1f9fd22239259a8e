// The scale slider on a real dialog, driven by the dialog's own mouse messages
// the way the options dialog hands them on: the pointer under its tick, the
// mapping from positions to values, and drags with the mouse captured.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "dialog/ScaleSlider.h"
#include "helpers/TestDialog.h"

namespace {

constexpr COLORREF background = RGB(192, 192, 192);
constexpr int sliderLeft = 20;
constexpr int sliderTop = 30;

bool isDark(COLORREF colour) {
  return GetRValue(colour) < 96 && GetGValue(colour) < 96 && GetBValue(colour) < 96;
}

class ScaleSliderTest : public testing::Test {
 protected:
  // A slider over a placeholder of another size (only its corner counts); the
  // dialog forwards its mouse messages and records every value change, as the
  // options dialog calls a setter for each.
  void build(int value) {
    HWND placeholder = dialog.addPlaceholder(sliderLeft, sliderTop, 255, 9);
    slider = std::make_unique<ScaleSlider>(dialog.get(), placeholder, kestrelInstance(), value);
    dialog.setHandler([this](UINT message, WPARAM, LPARAM lParam) {
      bool changed = false;
      switch (message) {
        case WM_LBUTTONDOWN: changed = slider->mouseDown(lParam); break;
        case WM_MOUSEMOVE: changed = slider->mouseMove(lParam); break;
        case WM_LBUTTONUP: changed = slider->mouseUp(lParam); break;
        case WM_PAINT: slider->paint(); return false;
        default: return false;
      }
      if (changed) changes.push_back(slider->value());
      return true;
    });
    InvalidateRect(dialog.get(), nullptr, FALSE);
    TestDialog::pump();
  }

  // Mouse messages at positions relative to the slider's corner.
  void send(UINT message, int x, int y) {
    SendMessageA(dialog.get(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                 pointParam(sliderLeft + x, sliderTop + y));
  }

  bool pointerShownAt(int value) {
    const int apex = sliderLeft + 18 + 3 * value;
    return isDark(pixelOf(dialog.get(), apex, sliderTop + 12)) &&
           isDark(pixelOf(dialog.get(), apex - 4, sliderTop + 16)) &&
           isDark(pixelOf(dialog.get(), apex + 4, sliderTop + 16));
  }

  TestDialog dialog{0, 0, 420, 100};
  std::unique_ptr<ScaleSlider> slider;
  std::vector<int> changes;
};

TEST_F(ScaleSliderTest, PointerSitsUnderTheTickOfItsValue) {
  build(37);
  EXPECT_EQ(slider->left(), sliderLeft);
  EXPECT_EQ(slider->top(), sliderTop);
  EXPECT_EQ(slider->width(), 351);
  EXPECT_EQ(slider->height(), 25);
  EXPECT_TRUE(pointerShownAt(37));
  EXPECT_TRUE(isDark(pixelOf(dialog.get(), sliderLeft + 18 + 3 * 37, sliderTop + 11)));
  struct Case {
    int value;
    bool changed;
  };
  for (const Case& c : {Case{0, true}, Case{0, false}, Case{100, true}, Case{51, true}}) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    const int before = slider->value();
    EXPECT_EQ(slider->setValue(c.value), c.changed);
    EXPECT_EQ(slider->value(), c.value);
    EXPECT_TRUE(pointerShownAt(c.value));
    // The old place is erased back to the ruler's background.
    if (c.changed) {
      EXPECT_EQ(pixelOf(dialog.get(), sliderLeft + 18 + 3 * before, sliderTop + 12), background);
      EXPECT_EQ(pixelOf(dialog.get(), sliderLeft + 14 + 3 * before, sliderTop + 16), background);
    }
  }
}

TEST_F(ScaleSliderTest, PressAndReleaseMapThePositionToAValue) {
  struct Case {
    const char* name;
    int value;
    int pressX, pressY;  // relative to the slider's corner
    int releaseX;
    bool drags;
    int expected;
  };
  const Case cases[] = {
      {"pointer's leftmost column", 50, 3 * 50 + 14, 14, 3 * 50 + 14, true, 48},
      {"pointer's rightmost column", 50, 3 * 50 + 22, 12, 3 * 50 + 22, true, 51},
      {"the apex", 50, 3 * 50 + 18, 12, 3 * 50 + 18, true, 50},
      {"leftmost column at 1", 1, 3 * 1 + 14, 12, 3 * 1 + 14, true, 0},
      {"rightmost column at 100", 100, 3 * 100 + 22, 12, 3 * 100 + 22, true, 100},
      {"released far right", 50, 3 * 50 + 18, 12, 1000, true, 100},
      {"released left of the dialog", 50, 3 * 50 + 18, 12, -sliderLeft - 30, true, 0},
      {"one pixel right of the pointer", 50, 3 * 50 + 23, 12, 1000, false, 50},
      {"one pixel below the pointer", 50, 3 * 50 + 18, 17, 1000, false, 50},
      {"on the ruler", 50, 3 * 20 + 18, 5, 1000, false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.value);
    changes.clear();
    send(WM_LBUTTONDOWN, c.pressX, c.pressY);
    EXPECT_TRUE(changes.empty());  // a press never moves the pointer
    EXPECT_EQ(GetCapture() == dialog.get(), c.drags);
    send(WM_LBUTTONUP, c.releaseX, c.pressY);
    EXPECT_EQ(slider->value(), c.expected);
    EXPECT_EQ(changes, c.expected == c.value ? std::vector<int>{} : std::vector<int>{c.expected});
    EXPECT_NE(GetCapture(), dialog.get());
    EXPECT_TRUE(pointerShownAt(c.expected));
  }
}

TEST_F(ScaleSliderTest, DragFollowsTheMouseUntilRelease) {
  build(10);
  send(WM_MOUSEMOVE, 3 * 40 + 18, 12);  // no press yet: nothing moves
  EXPECT_EQ(slider->value(), 10);
  send(WM_LBUTTONDOWN, 3 * 10 + 18, 12);
  // Off the slider vertically and horizontally: the drag goes on.
  for (int x : {3 * 20 + 18, 3 * 20 + 20, 3 * 30 + 18, 3 * 30 + 19, 2000, -50}) {
    send(WM_MOUSEMOVE, x, 200);
  }
  EXPECT_EQ(changes, (std::vector<int>{20, 30, 100, 0}));
  send(WM_LBUTTONUP, 3 * 70 + 20, 200);
  EXPECT_EQ(slider->value(), 70);
  send(WM_MOUSEMOVE, 3 * 90 + 18, 12);  // released: moves do nothing again
  EXPECT_EQ(changes, (std::vector<int>{20, 30, 100, 0, 70}));
  EXPECT_TRUE(pointerShownAt(70));
}

}  // namespace
