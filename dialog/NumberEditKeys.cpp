/*
 * Subclasses edit boxes by swapping their window procedure for numberEditProc. attach stores the
 * former procedure, and a mark for boxes that step, as window properties; numberEditProc looks
 * them up per message, answers its own keys and passes the rest on. The destructor puts the stored
 * procedures back.
 */
#include "dialog/NumberEditKeys.h"

#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "support/ErrorCodes.h"

namespace {

const char ownProcedure[] = "Kestrel.EditProcedure";
const char stepsValue[] = "Kestrel.EditSteps";

constexpr long largestPercent = 100;
constexpr char ctrlA = 1;  // what TranslateMessage makes of Ctrl+A

void selectAll(HWND edit) { SendMessageA(edit, EM_SETSEL, 0, -1); }

long stepFor(WPARAM key) {
  switch (key) {
    case VK_UP: return 1;
    case VK_DOWN: return -1;
    case VK_PRIOR: return 10;
    case VK_NEXT: return -10;
    default: return 0;
  }
}

// The typed value moved by `step`; the box's EN_CHANGE sets it.
void stepValue(HWND edit, long step) {
  char text[12] = {};
  GetWindowTextA(edit, text, sizeof text);
  // Text without a leading number counts as 0, so Up in an empty box gives 1; Page Up at 95 gives
  // 105, clamped to 100.
  long value = strtol(text, nullptr, 10) + step;
  if (value < 0) value = 0;
  if (value > largestPercent) value = largestPercent;
  snprintf(text, sizeof text, "%ld", value);
  SetWindowTextA(edit, text);
  placeCaretAtEnd(edit);
}

bool handleKey(HWND edit, UINT message, WPARAM wParam) {
  if (message == WM_CHAR) {
    // The character that follows the Ctrl+A key press is swallowed as well, or it would reach the
    // box's own procedure.
    if (wParam != WPARAM(ctrlA)) return false;
    selectAll(edit);
    return true;
  }
  if (message != WM_KEYDOWN) return false;
  if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0) {
    selectAll(edit);
    return true;
  }
  const long step = GetPropA(edit, stepsValue) ? stepFor(wParam) : 0;
  if (step == 0) return false;
  stepValue(edit, step);
  return true;
}

LRESULT CALLBACK numberEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto own = reinterpret_cast<WNDPROC>(GetPropA(edit, ownProcedure));
  if (!own) return DefWindowProcA(edit, message, wParam, lParam);
  if (handleKey(edit, message, wParam)) return 0;
  const LRESULT result = CallWindowProcA(own, edit, message, wParam, lParam);
  // Selecting comes after the box's own focus handling, so that handling cannot undo it.
  if (message == WM_SETFOCUS) selectAll(edit);
  return result;
}

}  // namespace

void placeCaretAtEnd(HWND edit) {
  const int length = GetWindowTextLengthA(edit);
  SendMessageA(edit, EM_SETSEL, WPARAM(length), LPARAM(length));
}

void NumberEditKeys::attach(HWND edit, bool steps) {
  if (!edit) return;
  // The list grows before the window is touched: if memory runs out, no box is left subclassed
  // that the destructor does not know.
  try {
    edits_.push_back(edit);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
  if (steps) SetPropA(edit, stepsValue, reinterpret_cast<HANDLE>(1));
  const LONG_PTR own = GetWindowLongPtrA(edit, GWLP_WNDPROC);
  // Stored before the swap, because numberEditProc needs it from its first message and falls back
  // to DefWindowProcA without it.
  SetPropA(edit, ownProcedure, reinterpret_cast<HANDLE>(own));
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(numberEditProc));
}

NumberEditKeys::~NumberEditKeys() {
  for (HWND edit : edits_) {
    const HANDLE own = GetPropA(edit, ownProcedure);
    if (own) SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    RemovePropA(edit, ownProcedure);
    RemovePropA(edit, stepsValue);
  }
}
