/*
 * Converts one corner of a child window's screen rectangle per call into its dialog's client
 * coordinates and unpacks mouse positions; nothing is cached, so an answer holds only until the
 * layout changes.
 */
#include "dialog/ItemGeometry.h"

#include <stdint.h>

namespace {

// The item's screen rectangle corner (left, top) or (right, bottom) in the
// dialog's client coordinates.
POINT itemCorner(HWND dialog, HWND item, bool farCorner) {
  RECT screen = {};
  GetWindowRect(item, &screen);
  POINT corner = farCorner ? POINT{screen.right, screen.bottom} : POINT{screen.left, screen.top};
  ScreenToClient(dialog, &corner);
  return corner;
}

}  // namespace

int itemTop(HWND dialog, HWND item) { return itemCorner(dialog, item, false).y; }
int itemBottom(HWND dialog, HWND item) { return itemCorner(dialog, item, true).y; }
int itemLeft(HWND dialog, HWND item) { return itemCorner(dialog, item, false).x; }
int itemRight(HWND dialog, HWND item) { return itemCorner(dialog, item, true).x; }

PointParam splitPointParam(LPARAM lParam) {
  // The casts restore the sign that LOWORD and HIWORD drop: 0xFFFB becomes -5, not 65531.
  return {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}
