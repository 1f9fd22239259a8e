// The keys of the options dialog's number boxes that a plain edit control
// lacks: Ctrl+A selects the whole text, and so does coming into the box with
// the focus (Tab), so that what is typed replaces it; in the percentage boxes
// Up and Down change the value by 1 and Page Up and Page Down by 10, within
// 0 to 100. Each box is subclassed while the object lives; its own procedure
// is kept in a property of its window.
#pragma once

#include <windows.h>

#include <vector>

class NumberEditKeys {
 public:
  NumberEditKeys() = default;
  // Gives every box back its own procedure.
  ~NumberEditKeys();
  NumberEditKeys(const NumberEditKeys&) = delete;
  NumberEditKeys& operator=(const NumberEditKeys&) = delete;

  // `steps`: the box holds a percentage that the arrow and page keys change.
  // A box that cannot be subclassed keeps its plain keys. Throws errNoMemory.
  void attach(HWND edit, bool steps);

 private:
  std::vector<HWND> edits_;
};

// Puts the caret after the last character of an edit box.
void placeCaretAtEnd(HWND edit);
