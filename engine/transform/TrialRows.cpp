/*
 * Supplies a compression's input rows one at a time: the source's own pixels, or their blend with
 * the blurred copy when smoothing by region, then narrowed to one byte a pixel for a gray image.
 * Blended and gray rows reuse one buffer each, so the next call overwrites them.
 */
#include "engine/transform/TrialRows.h"

#include "engine/kernels/BlendRow.h"
#include "engine/settings/SettingsTable.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"

TrialRows::TrialRows(const SizingSource& source, const CompressionSettings& settings)
    : source_(source),
      // A save's smoothed copy clamps the same way.
      smoothing_(smoothingWeight(settings)),
      region_(settings.smoothRegion),
      sse2_(processorHasSse2()) {
  if (region_ != Both) {
    // Checked once here because colourRow uses both pointers untested.
    if (!source.mask || !source.blurred) throw errParameter;
    blended_.allocate(bufferSize(source.shape.width, 3));
  }
  if (source.shape.gray) grayRow_.allocate(source.shape.width);
}

const uint8_t* TrialRows::colourRow(uint32_t y) {
  const uint8_t* pixels = source_.pixelRow(y);
  // Points into the shared source itself, so callers must not write through it.
  if (region_ == Both) return pixels;
  const size_t offset = size_t(y) * size_t(source_.rowBytes);
  const BlendRow row = {pixels, source_.blurred + offset,
                        source_.mask + size_t(y) * size_t(source_.maskRowBytes), blended_.get(),
                        source_.shape.width};
  (sse2_ ? blendRowSse2 : blendRowPortable)(row, smoothing_, region_);
  return blended_.get();
}

const uint8_t* TrialRows::row(uint32_t y) {
  const uint8_t* colour = colourRow(y);
  if (!source_.shape.gray) return colour;
  // Every third byte: red, green and blue are equal in a gray image.
  uint8_t* gray = grayRow_.get();
  // Pixel 5, for example, comes from byte 15.
  for (uint32_t x = 0; x < source_.shape.width; x++) gray[x] = colour[size_t(x) * 3];
  return gray;
}
