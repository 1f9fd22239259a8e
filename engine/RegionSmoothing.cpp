// Region smoothing: the job blends a blurred copy of the image into the source,
// weighted by the smoothing strength and the alpha channel, because the
// library's own smoothing cannot be confined to a region.
#include <string.h>

#include "engine/CompressionJob.h"
#include "engine/HeapBlock.h"
#include "shell/ErrorCodes.h"

namespace {

constexpr unsigned fullWeight = 25500;  // 100 (smoothing) × 255 (mask)

// One image's bytes as the blur sees them: rows of 3 × width channel bytes.
struct RowImage {
  const uint8_t* bytes;
  size_t rowBytes;
  uint32_t width;
  uint32_t height;

  const uint8_t* row(uint32_t y) const { return bytes + y * rowBytes; }
};

// The plain mean of the 3 × 3 neighbourhood of one channel byte, clipped to the
// image: the 2 × 3 blocks of the edges (divisor 6) and the 2 × 2 blocks of the
// corners (divisor 4), and for an image one pixel wide or high the 1 × 3 or
// 1 × 2 run of the neighbours that exist. The division drops the remainder.
uint8_t borderMean(const RowImage& image, uint32_t x, uint32_t y, uint32_t channel) {
  const uint32_t firstRow = y > 0 ? y - 1 : y;
  const uint32_t lastRow = y + 1 < image.height ? y + 1 : y;
  const uint32_t firstColumn = x > 0 ? x - 1 : x;
  const uint32_t lastColumn = x + 1 < image.width ? x + 1 : x;
  unsigned sum = 0;
  for (uint32_t row = firstRow; row <= lastRow; row++) {
    const uint8_t* pixel = image.row(row) + size_t(firstColumn) * 3 + channel;
    for (uint32_t column = firstColumn; column <= lastColumn; column++, pixel += 3) sum += *pixel;
  }
  const unsigned count = (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
  return static_cast<uint8_t>(sum / count);
}

void blurBorderPixel(const RowImage& image, uint32_t x, uint32_t y, uint8_t* target) {
  for (uint32_t channel = 0; channel < 3; channel++) {
    target[channel] = borderMean(image, x, y, channel);
  }
}

// Weights 1 2 1 / 2 2 2 / 1 2 1 over the bytes between the first and the last
// pixel of a row that has rows above and below; neighbours are 3 bytes apart.
void blurInteriorBytes(const uint8_t* above, const uint8_t* at, const uint8_t* below,
                       uint8_t* target, size_t firstByte, size_t endByte) {
  for (size_t i = firstByte; i < endByte; i++) {
    const unsigned diagonals = above[i - 3] + above[i + 3] + below[i - 3] + below[i + 3];
    const unsigned direct = above[i] + below[i] + at[i - 3] + at[i] + at[i + 3];
    target[i] = static_cast<uint8_t>((diagonals + 2 * direct) / 14);
  }
}

void blurRow(const RowImage& image, uint32_t y, uint8_t* target) {
  const uint32_t width = image.width;
  const bool interiorRow = y > 0 && y + 1 < image.height;
  if (!interiorRow || width < 3) {
    for (uint32_t x = 0; x < width; x++) blurBorderPixel(image, x, y, target + size_t(x) * 3);
    return;
  }
  blurBorderPixel(image, 0, y, target);
  blurInteriorBytes(image.row(y - 1), image.row(y), image.row(y + 1), target, 3,
                    (size_t(width) - 1) * 3);
  blurBorderPixel(image, width - 1, y, target + (size_t(width) - 1) * 3);
}

// value = (w × blurred + (25500 − w) × source) / 25500 for every channel, with
// w the pixel's weight from its mask byte. This is the design's blend regrouped:
// the numerators are equal term by term, so the results are the same, and the
// constant divisor lets the compiler multiply instead of divide.
void blendRow(const uint8_t* source, const uint8_t* blurredRow, const uint8_t* maskRow,
              uint8_t* target, uint32_t width, const unsigned* weights) {
  for (uint32_t x = 0; x < width; x++, source += 3, blurredRow += 3, target += 3) {
    const unsigned weight = weights[maskRow[x]];
    if (weight == 0) {
      memcpy(target, source, 3);
    } else if (weight == fullWeight) {
      memcpy(target, blurredRow, 3);
    } else {
      const unsigned keep = fullWeight - weight;
      for (int channel = 0; channel < 3; channel++) {
        target[channel] = static_cast<uint8_t>(
            (weight * blurredRow[channel] + keep * source[channel]) / fullWeight);
      }
    }
  }
}

// The blurred share of each mask value: (s / 100) × (m / 255) of the way to
// the blurred value for Fore, (s / 100) × ((255 − m) / 255) for any other region.
void regionWeights(unsigned smoothing, uint8_t region, unsigned* weights) {
  for (unsigned m = 0; m < 256; m++) weights[m] = smoothing * (region == Fore ? m : 255 - m);
}

}  // namespace

size_t CompressionJob::imageBufferSize() const {
  return bufferSize(height, rowBytes > 0 ? uint32_t(rowBytes) : 0);
}

uint8_t* CompressionJob::blurredSource() {
  if (blurred) return blurred;
  if (!hasRowLayout()) throw errParameter;
  HeapBlock block(imageBufferSize());
  const RowImage image = {pixels, size_t(rowBytes > 0 ? rowBytes : 0), width, height};
  for (uint32_t y = 0; y < height; y++) blurRow(image, y, block.get() + y * image.rowBytes);
  blurred = block.release();
  return blurred;
}

uint8_t* CompressionJob::smoothedSource() {
  if (smoothed && !smoothedStale) return smoothed;
  if (!hasRowLayout() || !hasMaskLayout()) throw errParameter;
  if (!smoothed) smoothed = HeapBlock(imageBufferSize()).release();
  const uint8_t* blur = blurredSource();

  const unsigned smoothing = settings().smoothing > 100 ? 100 : settings().smoothing;
  unsigned weights[256];
  regionWeights(smoothing, settings().smoothRegion, weights);
  const size_t rowStep = size_t(rowBytes > 0 ? rowBytes : 0);
  const size_t maskStep = size_t(maskRowBytes > 0 ? maskRowBytes : 0);
  for (uint32_t y = 0; y < height; y++) {
    const size_t offset = y * rowStep;
    blendRow(pixels + offset, blur + offset, mask + y * maskStep, smoothed + offset, width,
             weights);
  }
  smoothedStale = 0;
  return smoothed;
}
