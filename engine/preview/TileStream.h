// One preview tile's compressed stream, kept whole in memory. It starts with
// room for 4096 bytes and doubles whenever a tile needs more: a 32 × 32 tile at
// the top quality with full-resolution colour, or of pure noise, compresses to
// well over 4096 bytes, and such a stream must be neither cut short nor written
// beyond its buffer.
#pragma once

#include "support/GrowingBuffer.h"

class TileStream : public GrowingBuffer {
 public:
  TileStream() : GrowingBuffer(4096) {}
};
