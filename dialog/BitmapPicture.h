// One bitmap resource drawn onto the parent window at the picture's corner;
// the picture is as large as its bitmap.
#pragma once

#include <windows.h>

#include "dialog/CustomControl.h"
#include "support/OffscreenBitmap.h"

class BitmapPicture : public CustomControl {
 public:
  // Loads bitmap resource bitmapId; throws errNoMemory when it is missing or
  // its memory cannot be had. Draws nothing yet.
  BitmapPicture(HWND parentWindow, int left, int top, HINSTANCE instance, int bitmapId);

  // Copies the whole bitmap to the parent window; no paint message needed.
  void draw() const;

  const OffscreenBitmap& bitmap() const { return bitmap_; }

 private:
  OffscreenBitmap bitmap_;
};
