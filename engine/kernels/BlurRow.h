// The blur's inner loop over the bytes of one row that has rows above and
// below: weights 1 2 1 / 2 2 2 / 1 2 1 (sum 14), neighbours 3 bytes apart, the
// remainder dropped. The SSE2 form gives the same bytes as the portable one.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct BlurRows {
  const uint8_t* above;
  const uint8_t* at;
  const uint8_t* below;
  uint8_t* target;
};

// Bytes firstByte up to endByte; every row must hold 3 bytes on either side.
void blurInteriorPortable(const BlurRows& rows, size_t firstByte, size_t endByte);
void blurInteriorSse2(const BlurRows& rows, size_t firstByte, size_t endByte);
