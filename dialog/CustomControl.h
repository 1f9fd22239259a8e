// The base of the controls drawn straight onto a dialog's client area: the
// parent window and a rectangle in its client coordinates. Not a window and
// not polymorphic; the parent's window procedure hands it its messages.
#pragma once

#include <windows.h>

#include "dialog/ItemGeometry.h"

class CustomControl {
 public:
  CustomControl(HWND parentWindow, int left, int top, int width, int height);

  void init(HWND parentWindow, int left, int top, int width, int height);

  HWND parentWindow() const { return parentWindow_; }
  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // There is no setter for the top edge: nothing moves vertically.
  void setLeft(int x) { left_ = x; }
  void setWidth(int w) { width_ = w; }
  void setHeight(int h) { height_ = h; }

  // The rectangle, written into a cache that only this call maintains.
  RECT& bounds();
  // Whether (x, y) in parent client coordinates lies inside: left and top edges
  // in, right and bottom edges out.
  bool hitTest(int x, int y);

 private:
  HWND parentWindow_;
  int left_;
  int top_;
  int width_;
  int height_;
  RECT boundsCache_ = {};
};
