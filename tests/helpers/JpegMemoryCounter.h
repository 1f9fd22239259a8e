// Counts what the JPEG library holds: this program replaces the library's
// system-dependent memory layer (its jmemnobs part, plain malloc and free) with
// the same calls plus a count, so that tests can see every codec object's
// memory come back and the benchmark can see a run's peak.
#pragma once

#include <stddef.h>

struct JpegMemoryUse {
  size_t blocks;     // live blocks
  size_t bytes;      // live bytes
  size_t peakBytes;  // the most bytes live at once since the last resetJpegPeak
};

JpegMemoryUse jpegMemoryUse();
void resetJpegPeak();
