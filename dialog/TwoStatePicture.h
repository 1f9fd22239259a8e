// Two bitmap resources of which one shows: "on" (state 1, the state after
// construction) or "off" (state 0). The picture takes the size of the current
// bitmap. Drawing "off", moving and drawing "on" moves the picture without any
// paint message (the slider thumb does exactly that).
#pragma once

#include <stdint.h>
#include <windows.h>

#include "dialog/CustomControl.h"
#include "support/OffscreenBitmap.h"

class TwoStatePicture : public CustomControl {
 public:
  // Loads both resources, "on" first; throws errNoMemory when one is missing
  // or its memory cannot be had. Draws nothing yet.
  TwoStatePicture(HWND parentWindow, int left, int top, HINSTANCE instance, int onBitmapId,
                  int offBitmapId);

  // Copies the whole current bitmap to the parent window.
  void draw() const;
  // Takes the state and its bitmap's size, then draws.
  void setState(uint8_t state);
  void toggle() { setState(state_ ? 0 : 1); }
  uint8_t state() const { return state_; }

 private:
  const OffscreenBitmap& current() const { return state_ ? bitmapOn_ : bitmapOff_; }

  OffscreenBitmap bitmapOn_;
  OffscreenBitmap bitmapOff_;
  uint8_t state_ = 1;
};
