// Shrinking a document before a save (--long-edge, --max-size): Lanczos-3 in
// linear light, as ImageMagick's `-colorspace RGB -filter Lanczos -resize
// WxH -colorspace sRGB` does, separable, with the weights of every output
// column and row computed once.
//
// Sizes: the image is scaled by the largest factor that fits it into the box,
// never above 1; the side that meets the box gets the box's size exactly, the
// other its scaled size rounded to the nearest whole pixel (halves up), at
// least 1, as ImageMagick rounds `-resize WxH>`.
//
// Samples: the colour channels go from sRGB to linear light and back (the
// sRGB curve, 16-bit resolution on the way back); the alpha channel (the
// first extra channel) is resized as it is and the colours weighted by it
// (premultiplied), so that colour under transparent pixels does not bleed
// into their opaque neighbours; pixels that come out wholly transparent get
// the colour under them resized without the weights, so that what lies under
// transparency stays what it was. Further extra channels are resized as
// they are. Weights reaching past
// an edge are dropped and the rest scaled to sum 1, as ImageMagick does.
#pragma once

#include <stdint.h>

#include <string>

#include "host/Document.h"

struct ResizeBox {
  int32_t width = 0;  // 0: no limit on that side
  int32_t height = 0;
  bool limits() const { return width > 0 || height > 0; }
};

// The size of a width × height image shrunk into the box (see above).
void shrunkSize(int32_t width, int32_t height, const ResizeBox& box, int32_t* newWidth,
                int32_t* newHeight);

// Resamples the document to width × height (no larger than it is), keeping
// its mode, channels, record, metadata and path. False, with the reason in
// `error` and the document as it was, when the memory is not there.
bool resizeDocument(Document* document, int32_t width, int32_t height, std::string* error);
