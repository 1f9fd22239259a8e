// One row of a document with an alpha channel laid over a solid colour, the
// way viewers and ImageMagick's -flatten composite: on the stored
// (gamma-encoded) values, every channel byte becomes
//   (c × a + under × (255 − a) + 127) / 255
// with a the pixel's alpha byte, so that an opaque pixel keeps its colour and
// a transparent one takes the colour under it.
#pragma once

#include <stdint.h>

// `colours` and `target` hold width pixels of 3 bytes (they may be the same
// row), `alpha` one byte a pixel.
void flattenRow(const uint8_t* colours, const uint8_t* alpha, uint32_t width,
                const uint8_t under[3], uint8_t* target);
