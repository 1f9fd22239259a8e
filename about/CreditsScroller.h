// The About box's panel: a text rendered once into a tall offscreen bitmap,
// of which the control shows `height()` rows from `scrollOffset` down.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "dialog/CustomControl.h"
#include "support/OffscreenBitmap.h"

class CreditsScroller : public CustomControl {
 public:
  // Renders text (lines separated by line feeds; carriage returns ignored) at
  // 14 rows a line onto a width x bitmapHeight bitmap of the given colour; the
  // control shows viewHeight rows of it at (left, top) of parent. Throws
  // errNoMemory when the bitmap cannot be had. Draws nothing yet.
  CreditsScroller(HWND parent, int left, int top, int width, int bitmapHeight, const char* text,
                  int viewHeight, uint8_t red, uint8_t green, uint8_t blue);

  // Copies the visible rows to the parent window; no paint message needed.
  void draw() const;
  // Moves the view by rows (down the text when positive), kept between the
  // first row and the last full view, then draws.
  void scrollBy(int32_t rows);

  int32_t scrollOffset() const { return scrollOffset_; }
  const OffscreenBitmap& bitmap() const { return bitmap_; }

 private:
  void renderText(const char* text, COLORREF background);

  OffscreenBitmap bitmap_;
  int32_t scrollOffset_ = 0;
};
