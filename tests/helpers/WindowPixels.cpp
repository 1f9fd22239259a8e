/*
 * Reads a window's client area by copying it into a memory bitmap and turning each pixel into a
 * COLORREF. The screenshot hold is separate: it creates a marker file and polls until that file
 * disappears.
 */
#include "helpers/WindowPixels.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/Owners.h"

namespace {

// Copies width × height pixels at (x, y) of the DC into top-down 32-bit rows.
std::vector<uint32_t> copyOut(HDC source, int x, int y, int width, int height) {
  std::vector<uint32_t> bits(size_t(width) * height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run top down, and 32-bit rows need no padding, so the whole
  // block can be copied at once.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC memory = CreateCompatibleDC(source);
  void* dib = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &dib, nullptr, 0);
  // If either object could not be made, the result stays all zeros, which reads as black.
  if (memory && bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // GDI may batch drawing calls, so the copy must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    memcpy(bits.data(), dib, bits.size() * 4);
    // A bitmap cannot be deleted while it is selected into a DC.
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  return bits;
}

}  // namespace

ClientPixels grabClient(HWND window) {
  ClientPixels pixels;
  RECT client = {};
  GetClientRect(window, &client);
  pixels.width = client.right;
  pixels.height = client.bottom;
  WindowDC dc(window);
  const std::vector<uint32_t> bits = copyOut(dc.get(), 0, 0, pixels.width, pixels.height);
  pixels.colours.reserve(bits.size());
  for (uint32_t bgrx : bits) {
    // The bitmap holds red in the high byte and COLORREF in the low one: 0x00FF8000 becomes
    // 0x000080FF.
    pixels.colours.push_back(RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF));
  }
  return pixels;
}

bool holdForScreenshot(const char* name) {
  const char* folder = getenv("KESTREL_SHOTS");
  if (!folder || !*folder) return false;
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\%s.ready", folder, name);
  FILE* file = fopen(path, "w");
  if (!file) return false;
  const char* display = getenv("DISPLAY");
  fprintf(file, "%s\n", display ? display : "");
  fclose(file);
  // Running out of time also ends the wait, and the answer is still true.
  for (int waited = 0; waited < 2000 && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
       waited++) {
    Sleep(10);
  }
  return true;
}
