// The read-only image that captures and sizing trials share across worker threads: the
// document's pixels and mask, and the blurred copy that smoothing by region
// blends in. Nothing here is written once trials run.
#pragma once

#include <stdint.h>

#include "engine/codec/CompressorStart.h"

struct SizingSource {
  ImageShape shape = {0, 0, false};
  const uint8_t* pixels = nullptr;  // R, G, B rows rowBytes apart
  int32_t rowBytes = 0;
  const uint8_t* mask = nullptr;  // one byte a pixel, or null
  int32_t maskRowBytes = 0;
  const uint8_t* blurred = nullptr;  // the job's blurred copy, rows rowBytes apart, or null
  // The blocks every trial writes as a save would, so that a trial's size is
  // the saved file's: a copy taken when the source is made, since the
  // dialog's thread may change the job's choice while trials run.
  MetadataToWrite metadata;

  const uint8_t* pixelRow(uint32_t y) const { return pixels + size_t(y) * size_t(rowBytes); }
};
