// The control base, the geometry of placeholders on a real dialog, mouse
// positions out of lParam, and the two bitmap pictures drawn from the built
// module's resources.
#include <gtest/gtest.h>
#include <windows.h>

#include "dialog/BitmapPicture.h"
#include "dialog/CustomControl.h"
#include "dialog/ItemGeometry.h"
#include "dialog/TwoStatePicture.h"
#include "helpers/TestDialog.h"
#include "helpers/Thrown.h"
#include "resources/ResourceIds.h"

namespace {

// Checks rectangles first as plain numbers and then as pixels on a live dialog. The control and
// lParam tests need no window, while the geometry and picture tests create a TestDialog and
// measure against its client area. The picture tests paint the client white before drawing, so a
// grey or dark pixel proves that the picture reached that spot and a white one that it did not.
// The missing bitmap cases look at the error code thrown by the constructors.
constexpr COLORREF background = RGB(192, 192, 192);

// Accepts near black as well as black: all three channels must be below 96, which the 192 grey of
// the background is not.
bool isDark(COLORREF colour) {
  return GetRValue(colour) < 96 && GetGValue(colour) < 96 && GetBValue(colour) < 96;
}

TEST(CustomControl, HitTestTakesTheLeftAndTopEdgesOnly) {
  CustomControl control(nullptr, 10, 20, 30, 40);
  const RECT& bounds = control.bounds();
  EXPECT_EQ(bounds.left, 10);
  EXPECT_EQ(bounds.top, 20);
  EXPECT_EQ(bounds.right, 40);
  EXPECT_EQ(bounds.bottom, 60);
  struct Case {
    int x, y;
    bool inside;
  };
  // Left and top belong to the control, right and bottom do not: x runs from 10 to 39 and y from
  // 20 to 59, so 40 and 60 are already outside.
  const Case cases[] = {{10, 20, true}, {39, 59, true},  {40, 20, false}, {10, 60, false},
                        {9, 30, false}, {20, 19, false}, {39, 20, true},  {10, 59, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(control.hitTest(c.x, c.y), c.inside);
  }
  control.setLeft(0);
  // The width counts from the new left edge, 0 + 5, so x = 4 is the last column that hits.
  control.setWidth(5);
  EXPECT_TRUE(control.hitTest(4, 20));
  EXPECT_FALSE(control.hitTest(5, 20));
}

TEST(ItemGeometry, GivesTheItemsWindowRectangleInClientCoordinates) {
  // Away from the screen's corner, so that screen and client coordinates differ.
  TestDialog dialog(100, 50, 400, 300);
  struct Case {
    const char* name;
    DWORD style;
  };
  const Case cases[] = {
      {"hidden", 0}, {"visible", WS_VISIBLE}, {"hidden with a border", WS_BORDER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND item = dialog.addPlaceholder(30, 40, 100, 20, c.style);
    EXPECT_EQ(itemLeft(dialog.get(), item), 30);
    EXPECT_EQ(itemTop(dialog.get(), item), 40);
    // Right and bottom are one past the last pixel: 30 + 100 and 40 + 20. The bordered case
    // expects the same numbers, because the border lies inside the window rectangle.
    EXPECT_EQ(itemRight(dialog.get(), item), 130);
    EXPECT_EQ(itemBottom(dialog.get(), item), 60);
    DestroyWindow(item);
  }
}

TEST(ItemGeometry, SplitPointParamGivesSigned16BitHalves) {
  struct Case {
    LPARAM lParam;
    int x, y;
  };
  // The low word is x and the high word y. 0xFFFD read as unsigned would be 65533; as a signed
  // half it is 65533 - 65536 = -3. Such values arrive when a captured mouse is dragged left of or
  // above the client area.
  const Case cases[] = {{MAKELPARAM(5, 7), 5, 7},
                        {MAKELPARAM(0xFFFD, 7), -3, 7},
                        {MAKELPARAM(12, 0xFFFF), 12, -1},
                        {MAKELPARAM(0x8000, 0x7FFF), -32768, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lParam);
    const PointParam point = splitPointParam(c.lParam);
    EXPECT_EQ(point.x, c.x);
    EXPECT_EQ(point.y, c.y);
  }
}

TEST(BitmapPictures, TakeTheSizeOfTheirCurrentBitmap) {
  TestDialog dialog(0, 0, 400, 100);
  BitmapPicture ruler(dialog.get(), 20, 30, kestrelInstance(), IDB_SCALE);
  EXPECT_EQ(ruler.width(), 351);
  EXPECT_EQ(ruler.height(), 25);
  fillClient(dialog.get(), RGB(255, 255, 255));
  ruler.draw();
  EXPECT_EQ(pixelOf(dialog.get(), 20, 30), background);
  EXPECT_TRUE(isDark(pixelOf(dialog.get(), 20 + 18, 30 + 11)));  // the line's first pixel
  // Column 371 is the first one right of the 351 pixel ruler and must keep the white fill.
  EXPECT_EQ(pixelOf(dialog.get(), 20 + 351, 30), RGB(255, 255, 255));

  // "On" is the ruler, "off" the 9 x 5 pointer: each state has its own size.
  TwoStatePicture picture(dialog.get(), 20, 60, kestrelInstance(), IDB_SCALE, IDB_POINTER_ON);
  EXPECT_EQ(picture.state(), 1);
  EXPECT_EQ(picture.width(), 351);
  EXPECT_EQ(picture.height(), 25);
  // Wipes what was drawn so far, so that the dark pixel checked next can only come from toggle(),
  // as draw() is not called.
  fillClient(dialog.get(), RGB(255, 255, 255));
  picture.toggle();
  EXPECT_EQ(picture.state(), 0);
  EXPECT_EQ(picture.width(), 9);
  EXPECT_EQ(picture.height(), 5);
  EXPECT_TRUE(isDark(pixelOf(dialog.get(), 20 + 4, 60)));  // the pointer's apex, drawn at once
  EXPECT_EQ(pixelOf(dialog.get(), 20 + 9, 60 + 4), RGB(255, 255, 255));
  // The pixel checked below, 18 across and 11 down, lies outside the 9 x 5 pointer, so it turns
  // dark only if setState() draws the ruler itself.
  picture.setState(1);
  EXPECT_EQ(picture.width(), 351);
  EXPECT_TRUE(isDark(pixelOf(dialog.get(), 20 + 18, 60 + 11)));
}

TEST(BitmapPictures, AMissingBitmapThrowsNoMemory) {
  TestDialog dialog(0, 0, 100, 100);
  EXPECT_EQ(codeThrownBy([&] { BitmapPicture(dialog.get(), 0, 0, kestrelInstance(), 9999); }),
            errNoMemory);
  // One id is valid in both two-state cases, so the error has to come from the other; either
  // missing bitmap is enough to fail the construction.
  EXPECT_EQ(codeThrownBy([&] {
              TwoStatePicture(dialog.get(), 0, 0, kestrelInstance(), IDB_POINTER_ON, 9999);
            }),
            errNoMemory);
  EXPECT_EQ(codeThrownBy([&] {
              TwoStatePicture(dialog.get(), 0, 0, kestrelInstance(), 9999, IDB_POINTER_OFF);
            }),
            errNoMemory);
}

}  // namespace
