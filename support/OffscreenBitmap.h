// A 32-bit DIB section with its own memory DC, written directly through bits()
// and copied to its window on demand; palette displays get a halftone palette.
// Pixel (x, y) of a top-down bitmap lies at (y * width + x) * 4 bytes from
// bits(), bytes blue, green, red and one that nothing reads.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <optional>

#include "api/Owners.h"

class OffscreenBitmap {
 public:
  // A width x |height| bitmap for window; throws errNoMemory when a GDI object
  // cannot be had or the pixels would not fit in 2^31 bytes.
  OffscreenBitmap(HWND window, int32_t width, int32_t height, bool topDown);
  ~OffscreenBitmap();
  OffscreenBitmap(const OffscreenBitmap&) = delete;
  OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;

  // Rebuilds the DIB section at |height| rows; false when (width, height) as
  // passed is the current size. Its pixels are undefined until written. On
  // failure throws errNoMemory and leaves a 0 x 0 bitmap that draws nothing.
  bool resize(int32_t width, int32_t height);
  // Resizes to the bitmap resource and copies it in at 32 bits; throws
  // errNoMemory when the resource is missing or a GDI object cannot be had.
  void loadBitmapResource(int id, HINSTANCE instance);
  void fill(uint8_t red, uint8_t green, uint8_t blue);

  // Both copy without scaling to the window's DC and never throw: without a
  // window DC or pixels they draw nothing.
  void blit(int destX, int destY, int srcX, int srcY, int width, int height) const;
  // The top-left width x height part with its corner at (destX, destY), which
  // may lie left of or above the window: only what can show (the client area
  // and a pixel beyond each edge) is copied.
  void drawClipped(int destX, int destY, int width, int height) const;

  uint8_t* bits() const { return bits_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  HDC memoryDC() const { return memoryDC_->get(); }
  HWND window() const { return window_; }

 private:
  void createDibSection(int32_t width, int32_t height);
  void dropDibSection();

  HWND window_;
  bool topDown_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t* bits_ = nullptr;
  // Built in the constructor once the window's DC is known to exist.
  std::optional<MemoryDC> memoryDC_;
  GdiObject<HBITMAP> dibSection_;
  // What memoryDC_ held before the DIB section; not ours to delete.
  HGDIOBJ previousBitmap_ = nullptr;
};
