// What a window shows, read back from the screen in one copy: its client
// area as colours. And, for a person to look at, a moment held still while
// the whole screen is taken as a picture from outside (only when
// KESTREL_SHOTS names a folder: see tools/screenshots.sh).
#pragma once

#include <windows.h>

#include <vector>

struct ClientPixels {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> colours;  // rows top down
  COLORREF at(int x, int y) const { return colours[size_t(y) * width + x]; }
};

ClientPixels grabClient(HWND window);

// Writes KESTREL_SHOTS/name.ready holding the display's name and waits, at
// most 20 s, until the taker has removed it; false when no folder is named.
bool holdForScreenshot(const char* name);
