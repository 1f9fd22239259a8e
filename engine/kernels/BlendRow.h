// One row of region smoothing's blend: every channel byte becomes
//   (w × blurred + (25500 − w) × source) / 25500, remainder dropped,
// with w = smoothing × m for the Fore region and smoothing × (255 − m) for any
// other, m the pixel's mask byte. The two forms give the same bytes; the SSE2
// one is the fast path, the portable one serves processors without SSE2.
#pragma once

#include <stdint.h>

struct BlendRow {
  const uint8_t* source;
  const uint8_t* blurred;
  const uint8_t* mask;  // one byte a pixel
  uint8_t* target;
  uint32_t width;  // pixels of 3 bytes
};

void blendRowPortable(const BlendRow& row, unsigned smoothing, uint8_t region);
void blendRowSse2(const BlendRow& row, unsigned smoothing, uint8_t region);
bool processorHasSse2();
