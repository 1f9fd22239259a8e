/*
 * Runs one preview pane: a child dialog window whose procedure finds its PreviewPane through the
 * user data and turns paint, mouse, timer and posted messages into calls on it. Painting composes
 * the visible part of the picture into an offscreen bitmap row by row and copies that to the
 * window. Placement and scale are read from the attached viewport, while drags, wheel turns and
 * double clicks go to the PaneInput, so the pane never moves the picture itself. The client size
 * measured from the window governs the bitmap, the row buffer and the clipping.
 */
#include "dialog/PreviewPane.h"

#include <string.h>

#include <new>

#include "dialog/PaneViewport.h"
#include "engine/threads/PrivateMessages.h"
#include "resources/ResourceIds.h"
#include "support/ErrorCodes.h"

namespace {

constexpr COLORREF blankColour = RGB(192, 192, 192);

PreviewPane* paneOf(HWND window) {
  return reinterpret_cast<PreviewPane*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// On a monitor left of the primary one x is negative: the half 0xFFF6 has to become -10, not
// 65526.
POINT wheelPoint(LPARAM lParam) {
  // The wheel's position is in screen coordinates, each half signed.
  return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
}

bool handleMouse(PreviewPane& pane, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE: pane.onMouseMove(lParam); return true;
    case WM_LBUTTONDOWN: pane.onButtonDown(lParam); return true;
    case WM_LBUTTONDBLCLK: pane.onDoubleClick(lParam); return true;
    case WM_LBUTTONUP: pane.onButtonUp(lParam); return true;
    case WM_MOUSEWHEEL: pane.onWheel(short(HIWORD(wParam)), wheelPoint(lParam)); return true;
    case WM_RENDER_TILES: pane.onRenderDue(); return true;
    case WM_PANE_PICTURES_MADE: pane.onPicturesMade(); return true;
    case WM_TIMER:
      if (wParam != renderTilesTimer) return false;
      // A Windows timer repeats until killed, and this one is meant to fire once. It is killed
      // before the call because the owner may set the same timer again for its next batch, which a
      // later KillTimer would cancel.
      KillTimer(pane.window(), renderTilesTimer);
      pane.onRenderDue();
      return true;
    default: return false;
  }
}

// The dialog procedure of every pane window. Until the pane is stored in the
// window's user data, and again once it has gone, only the answers are given.
INT_PTR CALLBACK paneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PreviewPane* pane = paneOf(window);
  // A C++ exception must not pass through the system code that called the window procedure, so an
  // ErrorCode ends here.
  try {
    switch (message) {
      case WM_PAINT:
        if (pane) pane->paint();
        return FALSE;  // the default processing validates the window
      case WM_ERASEBKGND:
        if (pane) pane->paint();
        return TRUE;
      case WM_SETCURSOR: return TRUE;  // the pane sets its cursors itself
      case WM_INITDIALOG: return TRUE;
      default: {
        if (!pane) {
          return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN ||
                 message == WM_LBUTTONDBLCLK || message == WM_LBUTTONUP;
        }
        return handleMouse(*pane, message, wParam, lParam) ? TRUE : FALSE;
      }
    }
  } catch (ErrorCode) {
    // Nothing in a pane is worth ending the dialog for.
    return message == WM_PAINT ? FALSE : TRUE;
  }
}

void fillWith(uint8_t* bits, size_t pixels, COLORREF colour) {
  const uint8_t bgrx[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
  for (size_t i = 0; i < pixels; i++) memcpy(bits + i * 4, bgrx, 4);
}

}  // namespace

PreviewPane::PreviewPane(HWND dialog, HWND placeholder, HINSTANCE instance, bool visible)
    : CustomControl(dialog, itemLeft(dialog, placeholder), itemTop(dialog, placeholder),
                    itemRight(dialog, placeholder) - itemLeft(dialog, placeholder),
                    itemBottom(dialog, placeholder) - itemTop(dialog, placeholder)),
      visible_(visible) {
  window_.reset(
      CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PREVIEW_PANE), dialog, paneWindowProc, 0));
  if (!window_) throw errNoMemory;
  SetWindowPos(window_.get(), nullptr, left(), top(), width(), height(), SWP_NOZORDER);
  ShowWindow(window_.get(), SW_SHOWNORMAL);
  closedHandCursor_ = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_CLOSED_HAND));
  openHandCursor_ = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_OPEN_HAND));

  // The client area is smaller than the window because of the border, so it is measured only after
  // SetWindowPos has given the window its final size.
  measureClient();
  bitmap_.reset(new (std::nothrow) OffscreenBitmap(window_.get(), int32_t(clientWidth_),
                                                   int32_t(clientHeight_), true));
  if (!bitmap_) throw errNoMemory;
  try {
    // Magnification is at least one screen pixel per picture pixel, so a row never needs more
    // picture pixels than the client is wide.
    pictureRow_.resize(size_t(clientWidth_ + 1) * 4);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
  // Only a whole pane is handed to the window procedure.
  SetWindowLongPtrA(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Both sizes are kept at 1 or more, even when the window has shrunk to its border or GetClientRect
// fails and leaves the rectangle zeroed.
void PreviewPane::measureClient() {
  RECT client = {};
  GetClientRect(window_.get(), &client);
  clientWidth_ = static_cast<uint32_t>(client.right > 0 ? client.right : 1);
  clientHeight_ = static_cast<uint32_t>(client.bottom > 0 ? client.bottom : 1);
}

// The viewport is not told of the new size here; the owner passes it on afterwards, as
// PreviewPanes::followPlaceholders does.
void PreviewPane::placeOver(HWND placeholder) {
  HWND dialog = parentWindow();
  init(dialog, itemLeft(dialog, placeholder), itemTop(dialog, placeholder),
       itemRight(dialog, placeholder) - itemLeft(dialog, placeholder),
       itemBottom(dialog, placeholder) - itemTop(dialog, placeholder));
  SetWindowPos(window_.get(), nullptr, left(), top(), width(), height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
  measureClient();
  try {
    pictureRow_.resize(size_t(clientWidth_ + 1) * 4);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
  // compose() takes the bitmap's row length and height from clientWidth_ and clientHeight_, so the
  // bitmap has to follow them.
  bitmap_->resize(int32_t(clientWidth_), int32_t(clientHeight_));
}

// Messages sent while the window is being destroyed then find no pane instead of a half-destroyed
// one.
PreviewPane::~PreviewPane() { SetWindowLongPtrA(window_.get(), GWLP_USERDATA, 0); }

void PreviewPane::attach(const PaneViewport* viewport, PaneInput* input) {
  viewport_ = viewport;
  input_ = input;
}

size_t PreviewPane::bytesHeld() const {
  return size_t(clientWidth_) * clientHeight_ * 4 + pictureRow_.capacity();
}

void PreviewPane::paint() {
  if (!visible_) {
    paintBlank();
    return;
  }
  compose();
  bitmap_->blit(0, 0, 0, 0, int(clientWidth_), int(clientHeight_));
}

// The part of the picture in the pane, each picture pixel enlarged to
// magnification screen pixels, on the dialog's face colour.
void PreviewPane::compose() {
  uint8_t* bits = bitmap_->bits();
  if (!bits) return;
  fillWith(bits, size_t(clientWidth_) * clientHeight_, GetSysColor(COLOR_BTNFACE));
  if (!viewport_ || !picture_) return;
  // A reduced picture already has the size shown, so its pixels map one to one.
  const int64_t magnified = viewport_->reduced() ? 1 : viewport_->magnification();
  const int64_t top = viewport_->panY() > 0 ? viewport_->panY() : 0;
  const int64_t shownBottom = int64_t(viewport_->panY()) + viewport_->shownHeight();
  const int64_t bottom = shownBottom < clientHeight_ ? shownBottom : clientHeight_;
  // With panY -5, magnification 4 and a client 300 high, a tall picture fills y 0 to 299: y 0
  // takes picture row 5 / 4 = 1 and y 299 takes row 304 / 4 = 76. A positive panY leaves that many
  // face-coloured rows above.
  for (int64_t y = top; y < bottom; y++) {
    composeRow(uint32_t((y - viewport_->panY()) / magnified), bits + size_t(y) * clientWidth_ * 4);
  }
}

void PreviewPane::composeRow(uint32_t pictureY, uint8_t* target) {
  const int64_t magnified = viewport_->reduced() ? 1 : viewport_->magnification();
  const int64_t panX = viewport_->panX();
  const int64_t left = panX > 0 ? panX : 0;
  const int64_t shownRight = panX + viewport_->shownWidth();
  const int64_t right = shownRight < clientWidth_ ? shownRight : clientWidth_;
  // Nothing of the picture lies in the pane; going on would make lastX - firstX + 1 meaningless.
  if (left >= right) return;
  const uint32_t firstX = uint32_t((left - panX) / magnified);
  const uint32_t lastX = uint32_t((right - 1 - panX) / magnified);
  // Only the columns in view are read. With panX -5, magnification 4 and a client 10 wide, firstX
  // is 1 and lastX is 14 / 4 = 3, so three pixels are read; the first covers x 0 to 2, the second
  // 3 to 6, the third 7 to 9.
  picture_->readRow(firstX, pictureY, lastX - firstX + 1, pictureRow_.data());
  for (int64_t x = left; x < right; x++) {
    const size_t from = size_t((x - panX) / magnified - firstX) * 4;
    memcpy(target + x * 4, &pictureRow_[from], 4);
  }
}

// The brush covers the whole client area; the outline lies outside it.
void PreviewPane::paintBlank() {
  WindowDC dc(window_.get());
  if (!dc) return;
  GdiObject<HBRUSH> brush(CreateSolidBrush(blankColour));
  if (!brush) return;
  SelectedObject selected(dc.get(), brush.get());
  // Rectangle leaves out its right and bottom coordinates, so at a width of 300 the outline falls
  // on x -1 and x 300, and the brush fills 0 to 299.
  Rectangle(dc.get(), -1, -1, static_cast<int>(clientWidth_) + 1,
            static_cast<int>(clientHeight_) + 1);
}

void PreviewPane::setVisible(bool on) {
  visible_ = on;
  paint();
}

void PreviewPane::onButtonDown(LPARAM lParam) {
  const PointParam point = splitPointParam(lParam);
  lastX_ = point.x;
  lastY_ = point.y;
  if (!viewport_ || !viewport_->pans()) {
    grabbing_ = false;
    SetCursor(openHandCursor_);
    return;
  }
  grabbing_ = true;
  SetCursor(closedHandCursor_);
  dragging_ = true;
  // Capture keeps moves and the button's release coming when the pointer leaves the pane; without
  // it a release outside would leave dragging_ set.
  SetCapture(window_.get());
}

// A double click toggles the level; it starts no drag.
void PreviewPane::onDoubleClick(LPARAM lParam) {
  const PointParam point = splitPointParam(lParam);
  if (input_) input_->paneDoubleClicked(point.x, point.y);
}

void PreviewPane::onMouseMove(LPARAM lParam) {
  if (dragging_) {
    const PointParam point = splitPointParam(lParam);
    // The step is taken against the last position before that is updated: from (100, 50) to (103,
    // 48) the owner gets (3, -2).
    dragTo(point.x, point.y);
    lastX_ = point.x;
    lastY_ = point.y;
  }
  SetCursor(grabbing_ ? closedHandCursor_ : openHandCursor_);
}

void PreviewPane::onButtonUp(LPARAM lParam) {
  SetCursor(openHandCursor_);
  grabbing_ = false;
  if (dragging_) {
    const PointParam point = splitPointParam(lParam);
    // Passes on the stretch between the last move message and the release.
    dragTo(point.x, point.y);
  }
  // Capture that another window holds by now is left alone.
  if (GetCapture() == window_.get()) ReleaseCapture();
  dragging_ = false;
}

void PreviewPane::dragTo(int x, int y) {
  if (input_) input_->paneDragged(x - lastX_, y - lastY_);
}

void PreviewPane::onRenderDue() {
  if (input_) input_->paneRenderDue();
}

void PreviewPane::onPicturesMade() {
  if (input_) input_->panePicturesMade();
}

void PreviewPane::onWheel(int delta, POINT screen) {
  // PaneInput expects client coordinates, whereas both the window procedure and
  // PreviewPanes::wheelAt supply screen ones.
  ScreenToClient(window_.get(), &screen);
  if (input_) input_->paneWheel(screen.x, screen.y, delta);
}
