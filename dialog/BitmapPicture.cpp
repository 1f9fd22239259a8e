#include "dialog/BitmapPicture.h"

namespace {

// Every picture starts this small; loading the resource sets its real size.
constexpr int initialSide = 5;

}  // namespace

BitmapPicture::BitmapPicture(HWND parentWindow, int left, int top, HINSTANCE instance, int bitmapId)
    : CustomControl(parentWindow, left, top, 0, 0),
      bitmap_(parentWindow, initialSide, initialSide, true) {
  bitmap_.loadBitmapResource(bitmapId, instance);
  setWidth(bitmap_.width());
  setHeight(bitmap_.height());
}

void BitmapPicture::draw() const {
  bitmap_.blit(left(), top(), 0, 0, bitmap_.width(), bitmap_.height());
}
