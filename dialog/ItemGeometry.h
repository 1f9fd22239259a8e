// Where a dialog's child window lies in the dialog's client coordinates, for
// laying custom controls over hidden placeholders, and mouse positions out of
// a message's lParam.
#pragma once

#include <windows.h>

// Each edge of the item's window rectangle (border included), visible or not.
int itemTop(HWND dialog, HWND item);
int itemBottom(HWND dialog, HWND item);
int itemLeft(HWND dialog, HWND item);
int itemRight(HWND dialog, HWND item);

struct PointParam {
  int x;
  int y;
};

// Both words as signed 16-bit values: positions left of or above the client
// area, which arrive while the mouse is captured, come out negative.
PointParam splitPointParam(LPARAM lParam);
