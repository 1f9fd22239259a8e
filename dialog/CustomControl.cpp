/*
 * Keeps a corner and a size and works out the RECT afresh for each hit test.
 */
#include "dialog/CustomControl.h"

CustomControl::CustomControl(HWND parentWindow, int left, int top, int width, int height) {
  init(parentWindow, left, top, width, height);
}

void CustomControl::init(HWND parentWindow, int left, int top, int width, int height) {
  parentWindow_ = parentWindow;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

// A reference returned earlier shows later moves only after another call.
RECT& CustomControl::bounds() {
  boundsCache_ = {left_, top_, left_ + width_, top_ + height_};
  return boundsCache_;
}

bool CustomControl::hitTest(int x, int y) { return PtInRect(&bounds(), POINT{x, y}) != FALSE; }
