// A 0..100 slider drawn onto the dialog: the ruler (bitmap IDB_SCALE, 351 x 25)
// with a 9 x 5 pointer under it whose apex sits under the tick of the value, at
// column 18 + 3 * value. The dialog procedure hands it its mouse and paint
// messages; a value change redraws only the pointer.
#pragma once

#include <windows.h>

#include <memory>

#include "dialog/BitmapPicture.h"
#include "dialog/CustomControl.h"
#include "dialog/TwoStatePicture.h"

class ScaleSlider : public CustomControl {
 public:
  // Over the placeholder's top-left corner (its size is not used); throws
  // errNoMemory when a picture cannot be built. Draws nothing yet.
  ScaleSlider(HWND dialog, HWND placeholder, HINSTANCE instance, int initialValue);
  ~ScaleSlider();
  ScaleSlider(const ScaleSlider&) = delete;
  ScaleSlider& operator=(const ScaleSlider&) = delete;

  int value() const { return value_; }
  // Moves the pointer; true when the value changed. Callers pass 0..100.
  bool setValue(int v);

  // WM_LBUTTONDOWN, WM_MOUSEMOVE and WM_LBUTTONUP of the dialog: true when the
  // value changed. A press on the pointer starts a drag (and captures the
  // mouse for the dialog) but never moves it.
  bool mouseDown(LPARAM lParam);
  bool mouseMove(LPARAM lParam);
  bool mouseUp(LPARAM lParam);

  // The ruler, then the pointer.
  void paint();

 private:
  int valueAt(LPARAM lParam) const;

  int value_;
  std::unique_ptr<BitmapPicture> scale_;
  std::unique_ptr<TwoStatePicture> thumb_;
  bool dragging_ = false;
};
