#include "support/OffscreenBitmap.h"

#include <stdlib.h>

#include <algorithm>

#include "support/BufferSize.h"
#include "support/ErrorCodes.h"

namespace {

// On a palette display, the halftone palette realised in the background for
// one copy into dc, and the display's own palette put back afterwards.
class HalftoneSelection {
 public:
  explicit HalftoneSelection(HDC dc) : dc_(dc) {
    if (GetDeviceCaps(dc, NUMCOLORS) <= 0) return;
    SetStretchBltMode(dc, HALFTONE);
    palette_.reset(CreateHalftonePalette(dc));
    if (!palette_) return;
    previous_ = SelectPalette(dc, palette_.get(), TRUE);
    RealizePalette(dc);
  }
  ~HalftoneSelection() {
    if (previous_) SelectPalette(dc_, previous_, TRUE);
  }
  HalftoneSelection(const HalftoneSelection&) = delete;
  HalftoneSelection& operator=(const HalftoneSelection&) = delete;

 private:
  HDC dc_;
  GdiObject<HPALETTE> palette_;
  HPALETTE previous_ = nullptr;
};

// One direction of drawClipped: where the copy starts in the bitmap and on
// the window, and how many pixels it spans (0 or less: nothing shows).
struct ClippedSpan {
  int source;
  int dest;
  int count;
};

ClippedSpan clipSpan(int dest, int count, int clientSize, int bitmapSize) {
  if (dest > 0) return {0, dest, std::min(count, bitmapSize)};
  const int64_t source = -static_cast<int64_t>(dest);
  // Never read past the bitmap: GDI would make up the missing pixels.
  const int64_t shown = std::min<int64_t>({clientSize + 2, count - source, bitmapSize - source});
  if (shown <= 0) return {0, 0, 0};
  return {static_cast<int>(source), 0, static_cast<int>(shown)};
}

}  // namespace

OffscreenBitmap::OffscreenBitmap(HWND window, int32_t width, int32_t height, bool topDown)
    : window_(window), topDown_(topDown) {
  WindowDC windowDC(window);
  if (!windowDC) throw errNoMemory;
  memoryDC_.emplace(windowDC.get());
  if (!*memoryDC_) throw errNoMemory;
  createDibSection(width, height);
}

OffscreenBitmap::~OffscreenBitmap() {
  // A DIB section still selected into a DC cannot be deleted.
  if (previousBitmap_) SelectObject(memoryDC_->get(), previousBitmap_);
}

// Only called without a DIB section; the size is kept once the section exists.
void OffscreenBitmap::createDibSection(int32_t width, int32_t height) {
  const int64_t rows = llabs(height);
  if (width <= 0 || rows == 0 || rows > INT32_MAX) throw errNoMemory;
  // GDI sizes the pixels in signed 32-bit arithmetic: beyond that a bitmap
  // could come out short, so it counts as memory that cannot be had.
  if (bufferSize(uint64_t(rows), uint64_t(width) * 4) > INT32_MAX) throw errNoMemory;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = static_cast<LONG>(topDown_ ? -rows : rows);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dibSection_.reset(CreateDIBSection(memoryDC_->get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dibSection_ || !bits) {
    dibSection_.reset();
    throw errNoMemory;
  }
  previousBitmap_ = SelectObject(memoryDC_->get(), dibSection_.get());
  bits_ = static_cast<uint8_t*>(bits);
  width_ = width;
  height_ = static_cast<int32_t>(rows);
}

void OffscreenBitmap::dropDibSection() {
  if (previousBitmap_) SelectObject(memoryDC_->get(), previousBitmap_);
  previousBitmap_ = nullptr;
  dibSection_.reset();
  bits_ = nullptr;
  width_ = 0;
  height_ = 0;
}

bool OffscreenBitmap::resize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return false;
  dropDibSection();
  createDibSection(width, height);
  return true;
}

void OffscreenBitmap::loadBitmapResource(int id, HINSTANCE instance) {
  GdiObject<HBITMAP> loaded(LoadBitmapA(instance, MAKEINTRESOURCEA(id)));
  if (!loaded) throw errNoMemory;
  BITMAP shape = {};
  if (!GetObjectA(loaded.get(), sizeof shape, &shape)) throw errNoMemory;
  resize(shape.bmWidth, shape.bmHeight);
  MemoryDC sourceDC(memoryDC_->get());
  if (!sourceDC) throw errNoMemory;
  {
    SelectedObject selected(sourceDC.get(), loaded.get());
    // GDI converts whatever depth the resource has into our 32 bits.
    BitBlt(memoryDC_->get(), 0, 0, width_, height_, sourceDC.get(), 0, 0, SRCCOPY);
  }
}

void OffscreenBitmap::fill(uint8_t red, uint8_t green, uint8_t blue) {
  const uint32_t pixel = red * 65536u + green * 256u + blue;
  uint32_t* pixels = reinterpret_cast<uint32_t*>(bits_);
  std::fill(pixels, pixels + static_cast<size_t>(width_) * height_, pixel);
}

void OffscreenBitmap::blit(int destX, int destY, int srcX, int srcY, int width, int height) const {
  if (!dibSection_) return;
  WindowDC windowDC(window_);
  if (!windowDC) return;
  HalftoneSelection palette(windowDC.get());
  BitBlt(windowDC.get(), destX, destY, width, height, memoryDC_->get(), srcX, srcY, SRCCOPY);
}

void OffscreenBitmap::drawClipped(int destX, int destY, int width, int height) const {
  if (!dibSection_) return;
  WindowDC windowDC(window_);
  if (!windowDC) return;
  HalftoneSelection palette(windowDC.get());
  RECT client = {};
  GetClientRect(window_, &client);
  const ClippedSpan columns = clipSpan(destX, width, client.right, width_);
  const ClippedSpan rows = clipSpan(destY, height, client.bottom, height_);
  // A negative extent would mirror the picture rather than draw nothing.
  if (columns.count <= 0 || rows.count <= 0) return;
  // StretchBlt at equal sizes, so that palette displays get the halftone mode.
  StretchBlt(windowDC.get(), columns.dest, rows.dest, columns.count, rows.count, memoryDC_->get(),
             columns.source, rows.source, columns.count, rows.count, SRCCOPY);
}
