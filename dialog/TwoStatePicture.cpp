/*
 * Shows one of two bitmaps at the control's position and keeps the control's size equal to that of
 * the bitmap showing.
 */
#include "dialog/TwoStatePicture.h"

namespace {

// Every picture starts this small; loading the resource sets its real size.
constexpr int initialSide = 5;

}  // namespace

TwoStatePicture::TwoStatePicture(HWND parentWindow, int left, int top, HINSTANCE instance,
                                 int onBitmapId, int offBitmapId)
    : CustomControl(parentWindow, left, top, 0, 0),
      bitmapOn_(parentWindow, initialSide, initialSide, true),
      bitmapOff_(parentWindow, initialSide, initialSide, true) {
  bitmapOn_.loadBitmapResource(onBitmapId, instance);
  bitmapOff_.loadBitmapResource(offBitmapId, instance);
  // state_ starts at 1, so the first size is the "on" bitmap's.
  setWidth(bitmapOn_.width());
  setHeight(bitmapOn_.height());
}

void TwoStatePicture::draw() const {
  const OffscreenBitmap& bitmap = current();
  bitmap.blit(left(), top(), 0, 0, bitmap.width(), bitmap.height());
}

void TwoStatePicture::setState(uint8_t state) {
  // Any nonzero value becomes 1. current() depends on state_, so this comes before the size is
  // read.
  state_ = state ? 1 : 0;
  setWidth(current().width());
  setHeight(current().height());
  draw();
}
