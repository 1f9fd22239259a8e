#include "dialog/PreviewPane.h"

#include <new>

#include "resources/ResourceIds.h"
#include "support/ErrorCodes.h"

namespace {

// Shared by the two panes: the image's corner in their client areas. Where the
// image fits, the centring offset; elsewhere between the pane's minimum and 0.
int32_t panX = 0;
int32_t panY = 0;
PreviewPane* linkedPanes[2] = {nullptr, nullptr};

// The bitmap has a margin beyond the image.
constexpr uint32_t bitmapMargin = 7;
constexpr COLORREF blankColour = RGB(192, 192, 192);

PreviewPane* paneOf(HWND window) {
  return reinterpret_cast<PreviewPane*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The dialog procedure of every pane window. Until the pane is stored in the
// window's user data, and again once it has gone, only the answers are given.
INT_PTR CALLBACK paneWindowProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  PreviewPane* pane = paneOf(window);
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
      case WM_MOUSEMOVE:
        if (pane) pane->onMouseMove(lParam);
        return TRUE;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (pane) pane->onButtonDown(lParam);
        return TRUE;
      case WM_LBUTTONUP:
        if (pane) pane->onButtonUp(lParam);
        return TRUE;
      default: return FALSE;
    }
  } catch (ErrorCode) {
    // Nothing in a pane is worth ending the dialog for.
    return message == WM_PAINT ? FALSE : TRUE;
  }
}

// The pane's side of the image: where it fits (centred), or how far it pans.
void placeImage(uint32_t client, uint32_t image, bool& fits, int32_t& pan, int32_t& minPan) {
  fits = client >= image;
  if (fits) {
    pan = static_cast<int32_t>((client - image) / 2);
  } else {
    const int64_t reach = static_cast<int64_t>(client) - image;
    minPan = reach < INT32_MIN ? INT32_MIN : static_cast<int32_t>(reach);
  }
}

int32_t clampPan(int32_t pan, int32_t minPan) {
  if (pan > 0) pan = 0;
  if (pan < minPan) pan = minPan;
  return pan;
}

// One side of the bitmap; beyond the signed 32-bit range it cannot be had.
int32_t bitmapSide(uint32_t imageSide) {
  const uint64_t side = static_cast<uint64_t>(imageSide) + bitmapMargin;
  if (side > INT32_MAX) throw errNoMemory;
  return static_cast<int32_t>(side);
}

}  // namespace

PreviewPane::PreviewPane(HWND dialog, HWND placeholder, HINSTANCE instance, const uint8_t* pixels,
                         uint32_t imageWidth, uint32_t imageHeight, int32_t rowBytes, bool visible)
    : CustomControl(dialog, itemLeft(dialog, placeholder), itemTop(dialog, placeholder),
                    itemRight(dialog, placeholder) - itemLeft(dialog, placeholder),
                    itemBottom(dialog, placeholder) - itemTop(dialog, placeholder)),
      pixels_(pixels),
      rowBytes_(rowBytes),
      imageWidth_(imageWidth),
      imageHeight_(imageHeight),
      visible_(visible) {
  linkedPanes[0] = linkedPanes[1] = nullptr;
  window_.reset(
      CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PREVIEW_PANE), dialog, paneWindowProc, 0));
  if (!window_) throw errNoMemory;
  SetWindowPos(window_.get(), nullptr, left(), top(), width(), height(), SWP_NOZORDER);
  ShowWindow(window_.get(), SW_SHOWNORMAL);
  closedHandCursor_ = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_CLOSED_HAND));
  openHandCursor_ = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_OPEN_HAND));

  panX = panY = 0;
  RECT client = {};
  GetClientRect(window_.get(), &client);
  clientWidth_ = static_cast<uint32_t>(client.right);
  clientHeight_ = static_cast<uint32_t>(client.bottom);
  placeImage(clientWidth_, imageWidth_, fitsHorizontally_, panX, minPanX_);
  placeImage(clientHeight_, imageHeight_, fitsVertically_, panY, minPanY_);

  bitmap_.reset(new (std::nothrow) OffscreenBitmap(window_.get(), bitmapSide(imageWidth_),
                                                   bitmapSide(imageHeight_), true));
  if (!bitmap_) throw errNoMemory;
  // Only a whole pane is handed to the window procedure.
  SetWindowLongPtrA(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  loadSourceImage();
  paint();
}

PreviewPane::~PreviewPane() {
  // A pan in the other pane must not reach this one once it has gone.
  for (PreviewPane*& linked : linkedPanes) {
    if (linked == this) linked = nullptr;
  }
  SetWindowLongPtrA(window_.get(), GWLP_USERDATA, 0);
}

void PreviewPane::loadSourceImage() {
  const size_t bitmapRowBytes = static_cast<size_t>(bitmap_->width()) * 4;
  for (uint32_t y = 0; y < imageHeight_; y++) {
    const uint8_t* source = pixels_ + static_cast<ptrdiff_t>(y) * rowBytes_;
    uint8_t* target = bitmap_->bits() + y * bitmapRowBytes;
    for (uint32_t x = 0; x < imageWidth_; x++, source += 3, target += 4) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
    }
  }
}

void PreviewPane::paint() {
  if (!visible_) {
    paintBlank();
    return;
  }
  bitmap_->drawClipped(panX, panY, static_cast<int>(imageWidth_), static_cast<int>(imageHeight_));
}

// The brush covers the whole client area; the outline lies outside it.
void PreviewPane::paintBlank() {
  WindowDC dc(window_.get());
  if (!dc) return;
  GdiObject<HBRUSH> brush(CreateSolidBrush(blankColour));
  if (!brush) return;
  SelectedObject selected(dc.get(), brush.get());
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
  if (fitsHorizontally_ && fitsVertically_) {
    grabbing_ = false;
    SetCursor(openHandCursor_);
    return;
  }
  grabbing_ = true;
  SetCursor(closedHandCursor_);
  dragging_ = true;
  SetCapture(window_.get());
}

void PreviewPane::onMouseMove(LPARAM lParam) {
  if (dragging_) {
    const PointParam point = splitPointParam(lParam);
    panStep(point.x, point.y);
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
    panStep(point.x, point.y);
  }
  if (GetCapture() == window_.get()) ReleaseCapture();
  dragging_ = false;
}

void PreviewPane::panStep(int x, int y) {
  if (!fitsHorizontally_) panX = clampPan(panX + (x - lastX_), minPanX_);
  if (!fitsVertically_) panY = clampPan(panY + (y - lastY_), minPanY_);
  for (PreviewPane* linked : linkedPanes) {
    if (linked) linked->paint();
  }
}

void PreviewPane::drawTile(int x, int y, int width, int height) {
  if (visible_) bitmap_->blit(x + panX, y + panY, x, y, width, height);
}

void setLinkedSourcePane(PreviewPane* pane) { linkedPanes[0] = pane; }
void setLinkedJpegPane(PreviewPane* pane) { linkedPanes[1] = pane; }

int32_t previewPanX() { return panX; }
int32_t previewPanY() { return panY; }
