// The options dialog's layout at any size: the template's size is the
// smallest, and what the window gains goes to the preview panes. The two
// panes share the extra width and both take the extra height; the column of
// switches on the right follows the right edge (its lower part, the metadata
// note, the size search, the region box, "OK" and "Cancel", the bottom corner
// too); the rows
// under the panes follow the bottom edge, those under the JPEG pane moving
// right with it by half the extra width. Every child is placed from where the
// template put it, so that no rounding builds up over a drag.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <vector>

class DialogLayout {
 public:
  // Takes the dialog as the template laid it out: the window's size is the
  // smallest it may take. Children in `fixed` (the panes' own windows, which
  // follow their placeholders) are left alone.
  DialogLayout(HWND dialog, std::vector<HWND> fixed);

  SIZE minimumWindow() const { return minimumWindow_; }
  // Places every child for the dialog's current client size.
  void apply();
  // A child made after the template (a cost's text): it stands where the
  // template's units put it and is placed for the current size.
  void adopt(HWND child);

 private:
  struct Item {
    HWND window;
    RECT home;  // in the client area of the smallest dialog
  };
  void remember(HWND child);
  RECT placed(const Item& item, int dx, int dy) const;

  HWND dialog_;
  std::vector<HWND> fixed_;
  std::vector<Item> items_;
  SIZE minimumWindow_ = {};
  SIZE minimumClient_ = {};
  // The template's columns and rows, in the dialog's pixels.
  LONG jpegColumnLeft_ = 0;
  LONG rightColumnLeft_ = 0;
  LONG lowerRightTop_ = 0;
  LONG panesBottom_ = 0;
};

// The size the dialog is shown at: the remembered window size, no smaller than
// the template's and no larger than the work area of the dialog's monitor,
// about the same centre. A remembered 0 (an older state) keeps the template's.
void restoreDialogSize(HWND dialog, SIZE minimum, int32_t width, int32_t height);
