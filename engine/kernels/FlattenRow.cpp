/*
 * Adding 127 rounds to nearest: colour 3 at alpha 128 over 0 gives 511 / 255 = 2, not 1.
 */
#include "engine/kernels/FlattenRow.h"

void flattenRow(const uint8_t* colours, const uint8_t* alpha, uint32_t width,
                const uint8_t under[3], uint8_t* target) {
  for (uint32_t x = 0; x < width; x++, colours += 3, target += 3) {
    const unsigned a = alpha[x];
    for (int c = 0; c < 3; c++)
      target[c] = uint8_t((colours[c] * a + under[c] * (255 - a) + 127) / 255);
  }
}
