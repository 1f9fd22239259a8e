// The rows one sizing trial feeds its compressor: the very bytes a save of the
// same settings feeds. For smoothing by region each row is blended from the
// pixels and the shared blurred copy by the same blend a save's smoothed copy
// is made with, one row at a time, so that no trial needs an image of its own.
#pragma once

#include <stdint.h>

#include "engine/settings/CompressionSettings.h"
#include "engine/transform/SizingSource.h"
#include "support/HeapBlock.h"

class TrialRows {
 public:
  // Throws errParameter when the settings smooth by region and the source has
  // no mask or blurred copy, errNoMemory for the row buffers.
  TrialRows(const SizingSource& source, const CompressionSettings& settings);
  TrialRows(const TrialRows&) = delete;
  TrialRows& operator=(const TrialRows&) = delete;

  // Row y as the compressor takes it: RGB triplets, or one byte a pixel for a
  // gray image. Valid until the next call.
  const uint8_t* row(uint32_t y);

 private:
  const uint8_t* colourRow(uint32_t y);

  const SizingSource& source_;
  unsigned smoothing_;
  uint8_t region_;
  HeapBlock blended_;
  HeapBlock grayRow_;
  bool sse2_;
};
