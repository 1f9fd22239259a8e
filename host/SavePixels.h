// What the host does to a document's pixels before it hands them to the
// module for a save or a find (the module sees the changed document, as it
// would a host's own edit): flattening an alpha channel onto a colour
// (--background), since a JPEG file keeps no transparency, then shrinking it
// into a box (--long-edge, --max-size; host/ImageResize.h).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/Document.h"
#include "host/ImageResize.h"

struct PixelChoices {
  bool flatten = false;  // --background given
  uint8_t background[3] = {255, 255, 255};
  // --long-edge N is the box N x N, --max-size WxH the box W x H; both, the
  // smaller of each side. The box is the picture as viewers show it: for an
  // EXIF orientation that turns it a quarter, its sides swap on the pixels.
  ResizeBox box;
};

// "2560x1440" (each side 1 to 32767); false for anything else.
bool parseBox(const std::string& text, ResizeBox* box);
// Narrows the box to at most `width` across and `height` down (0: no limit).
void narrowBox(ResizeBox* box, int32_t width, int32_t height);

// "white", "black", "gray" (or "grey"), "red", "green", "blue", or "#rrggbb"
// and "#rgb" in hexadecimal digits of either case; false for anything else.
bool parseColour(const std::string& text, uint8_t rgb[3]);

// Applies the choices to the document. `notes` gets a line for what was done
// and, for a document with an alpha channel, a word that a JPEG keeps no
// transparency (a line that begins with "warning:" is a warning). False,
// with the reason in `error`, when the memory for the new pixels is not there.
bool preparePixels(Document* document, const PixelChoices& choices, std::vector<std::string>* notes,
                   std::string* error);
