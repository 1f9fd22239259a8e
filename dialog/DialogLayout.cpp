/*
 * Rearranges a dialog's controls as its client area grows beyond the template's size. The
 * constructor records the home rectangle of the children it manages, so it must run while the
 * dialog still has its template size. Later placements are computed from those homes and the total
 * growth, not from current positions, so repeated resizing adds up no error. Controls created
 * afterwards join through adopt. Restoring a saved window size is a separate function that needs
 * no layout object.
 */
#include "dialog/DialogLayout.h"

#include <algorithm>
#include <utility>

#include "dialog/ControlIds.h"

namespace {

// The template's column of switches starts at x 290 and the lower part of that
// column (the metadata note, the size search and below: the note reaches
// under the JPEG pane) at y 180, in dialog units.
constexpr LONG rightColumnUnits = 290;
constexpr LONG lowerRightUnits = 180;

RECT clientRectOf(HWND dialog, HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// MapDialogRect scales by the dialog's font, so the pixel value has to be asked for each dialog.
LONG unitsToPixelsX(HWND dialog, LONG x) {
  RECT rect = {x, 0, 0, 0};
  MapDialogRect(dialog, &rect);
  return rect.left;
}

LONG unitsToPixelsY(HWND dialog, LONG y) {
  RECT rect = {0, y, 0, 0};
  MapDialogRect(dialog, &rect);
  return rect.top;
}

}  // namespace

DialogLayout::DialogLayout(HWND dialog, std::vector<HWND> fixed)
    : dialog_(dialog), fixed_(std::move(fixed)) {
  RECT window = {}, client = {};
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  minimumWindow_ = {window.right - window.left, window.bottom - window.top};
  minimumClient_ = {client.right, client.bottom};
  const RECT jpegPane = clientRectOf(dialog, GetDlgItem(dialog, IDC_JPEG_PANE));
  jpegColumnLeft_ = jpegPane.left;
  panesBottom_ = jpegPane.bottom;
  rightColumnLeft_ = unitsToPixelsX(dialog, rightColumnUnits);
  lowerRightTop_ = unitsToPixelsY(dialog, lowerRightUnits);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    remember(child);
}

// Takes the child's present rectangle as its home. Fixed controls and those already known are
// ignored, so a repeated call cannot replace a home.
void DialogLayout::remember(HWND child) {
  if (std::find(fixed_.begin(), fixed_.end(), child) != fixed_.end()) return;
  for (const Item& item : items_) {
    if (item.window == child) return;
  }
  items_.push_back({child, clientRectOf(dialog_, child)});
}

// The panes share the extra width. With dx 101, half is 50: the source pane's right edge and the
// JPEG pane's left edge both move 50, keeping the gap, and the JPEG pane's right edge moves 101,
// so it takes the odd pixel.
RECT DialogLayout::placed(const Item& item, int dx, int dy) const {
  RECT rect = item.home;
  auto move = [&rect](int x, int y) { OffsetRect(&rect, x, y); };
  const int half = dx / 2;
  switch (GetDlgCtrlID(item.window)) {
    case IDC_SOURCE_PANE:
      rect.right += half;
      rect.bottom += dy;
      return rect;
    case IDC_JPEG_PANE:
      rect.left += half;
      rect.right += dx;
      rect.bottom += dy;
      return rect;
    case IDC_ZOOM_LEVEL: rect.right += dx; return rect;
    default: break;
  }
  // The right column is tested first because its lower controls may also lie below the panes, yet
  // must move by the full dx. Controls under the JPEG pane follow its left edge by half; those
  // above the panes' bottom stay at home.
  if (rect.left >= rightColumnLeft_) {
    move(dx, rect.top >= lowerRightTop_ ? dy : 0);
  } else if (rect.top >= panesBottom_) {
    move(rect.left >= jpegColumnLeft_ ? half : 0, dy);
  }
  return rect;
}

void DialogLayout::apply() {
  RECT client = {};
  GetClientRect(dialog_, &client);
  // Growth is clamped at zero: in a client area below the template's size, controls keep their
  // home places instead of overlapping.
  const int dx = std::max<LONG>(0, client.right - minimumClient_.cx);
  const int dy = std::max<LONG>(0, client.bottom - minimumClient_.cy);
  HDWP moves = BeginDeferWindowPos(int(items_.size()));
  for (const Item& item : items_) {
    if (!IsWindow(item.window)) continue;
    const RECT rect = placed(item, dx, dy);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (moves) {
      // The call may return a different handle, which must replace the old one. Once it is null,
      // the controls that follow are placed directly.
      moves = DeferWindowPos(moves, item.window, nullptr, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, flags);
    } else {
      SetWindowPos(item.window, nullptr, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, flags);
    }
  }
  if (moves) EndDeferWindowPos(moves);
}

// The child must still stand where it belongs at template size, since that position becomes its
// home and the current growth is then added.
void DialogLayout::adopt(HWND child) {
  if (GetParent(child) != dialog_) return;
  const size_t before = items_.size();
  remember(child);
  if (items_.size() == before) return;
  RECT client = {};
  GetClientRect(dialog_, &client);
  const int dx = std::max<LONG>(0, client.right - minimumClient_.cx);
  const int dy = std::max<LONG>(0, client.bottom - minimumClient_.cy);
  const RECT rect = placed(items_.back(), dx, dy);
  SetWindowPos(child, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void restoreDialogSize(HWND dialog, SIZE minimum, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  RECT window = {};
  GetWindowRect(dialog, &window);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  // The minimum is applied last and so wins over the work area. With a minimum of 700 and a work
  // area 1280 wide, a saved 2000 becomes 1280 and a saved 500 becomes 700.
  const LONG shownWidth = std::max<LONG>(minimum.cx, std::min<LONG>(width, work.right - work.left));
  const LONG shownHeight =
      std::max<LONG>(minimum.cy, std::min<LONG>(height, work.bottom - work.top));
  // Keeps the window's present centre, then shifts it into the work area. If the window is larger
  // than that area, the left and top edges win, which keeps the caption in view.
  LONG left = (window.left + window.right) / 2 - shownWidth / 2;
  LONG top = (window.top + window.bottom) / 2 - shownHeight / 2;
  left = std::max<LONG>(work.left, std::min<LONG>(left, work.right - shownWidth));
  top = std::max<LONG>(work.top, std::min<LONG>(top, work.bottom - shownHeight));
  SetWindowPos(dialog, nullptr, left, top, shownWidth, shownHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}
