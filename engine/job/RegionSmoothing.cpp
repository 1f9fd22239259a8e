// Region smoothing: the job blends a blurred copy of the image into the source,
// weighted by the smoothing strength and the alpha channel, because the
// library's own smoothing cannot be confined to a region.

#include "engine/job/CompressionJob.h"
#include "engine/kernels/BlendRow.h"
#include "engine/kernels/BlurRow.h"
#include "engine/settings/SettingsTable.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"

namespace {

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

uint8_t interiorMean(const RowImage& image, uint32_t x, uint32_t y, uint32_t channel) {
  const uint8_t* above = image.row(y - 1) + size_t(x) * 3 + channel;
  const uint8_t* at = image.row(y) + size_t(x) * 3 + channel;
  const uint8_t* below = image.row(y + 1) + size_t(x) * 3 + channel;
  const unsigned diagonals = above[-3] + above[3] + below[-3] + below[3];
  const unsigned direct = above[0] + below[0] + at[-3] + at[0] + at[3];
  return static_cast<uint8_t>((diagonals + 2 * direct) / 14);
}

void blurBorderPixel(const RowImage& image, uint32_t x, uint32_t y, uint8_t* target) {
  for (uint32_t channel = 0; channel < 3; channel++) {
    target[channel] = borderMean(image, x, y, channel);
  }
}

void blurRow(const RowImage& image, uint32_t y, uint8_t* target, bool sse2) {
  const uint32_t width = image.width;
  const bool interiorRow = y > 0 && y + 1 < image.height;
  if (!interiorRow || width < 3) {
    for (uint32_t x = 0; x < width; x++) blurBorderPixel(image, x, y, target + size_t(x) * 3);
    return;
  }
  blurBorderPixel(image, 0, y, target);
  const BlurRows rows = {image.row(y - 1), image.row(y), image.row(y + 1), target};
  (sse2 ? blurInteriorSse2 : blurInteriorPortable)(rows, 3, (size_t(width) - 1) * 3);
  blurBorderPixel(image, width - 1, y, target + (size_t(width) - 1) * 3);
}

// Row distances as sizes; the layout checks have refused negative ones for any
// image with pixels.
size_t rowStep(int32_t rowBytes) { return rowBytes > 0 ? size_t(rowBytes) : 0; }

}  // namespace

size_t CompressionJob::imageBufferSize() const { return bufferSize(height, rowStep(rowBytes)); }

uint8_t* CompressionJob::blurredSource() {
  if (blurred) return blurred.get();
  if (!hasRowLayout()) throw errParameter;
  blurred.allocate(imageBufferSize());
  const RowImage image = {pixels, rowStep(rowBytes), width, height};
  const bool sse2 = processorHasSse2();
  uint8_t* target = blurred.get();
  for (uint32_t y = 0; y < height; y++) blurRow(image, y, target + y * image.rowBytes, sse2);
  return target;
}

uint8_t* CompressionJob::smoothedSource() {
  if (smoothed && !smoothedStale) return smoothed.get();
  smoothedFor(settings(), true, nullptr);
  smoothedStale = 0;
  return smoothed.get();
}

const uint8_t* CompressionJob::smoothedFor(const CompressionSettings& wanted, bool rebuild,
                                           const CompressionRun* run) {
  if (smoothed && !rebuild) return smoothed.get();
  if (!hasRowLayout() || !hasMaskLayout()) throw errParameter;
  if (!smoothed) smoothed.allocate(imageBufferSize());
  const uint8_t* blur = blurredSource();
  const unsigned smoothing = smoothingWeight(wanted);
  const auto blendRow = processorHasSse2() ? blendRowSse2 : blendRowPortable;
  for (uint32_t y = 0; y < height; y++) {
    // A change during the blend: the half-blended copy is made again later.
    if (run && run->stopRequested() != RunStop::none) throw errGeneric;
    const size_t offset = y * rowStep(rowBytes);
    const BlendRow row = {pixels + offset, blur + offset, mask + y * rowStep(maskRowBytes),
                          smoothed.get() + offset, width};
    blendRow(row, smoothing, wanted.smoothRegion);
  }
  return smoothed.get();
}

// The blur of smoothedSource() pixel by pixel: the weighted 3 x 3 sum of the
// interior, (diagonals + 2 x the others) / 14, and the plain means of the
// edges, as blurRow computes them for whole rows.
void CompressionJob::smoothedTile(uint32_t x0, uint32_t y0, uint32_t columns, uint32_t rows,
                                  uint8_t* target, size_t targetRowBytes) const {
  const RowImage image = {pixels, rowStep(rowBytes), width, height};
  const uint8_t strength = smoothingWeight(settings());
  // The blur is made a stretch of a row at a time, so that a tile of any
  // width needs no more than this on the stack.
  constexpr uint32_t stretch = 32;
  uint8_t blurredRow[3 * stretch];
  for (uint32_t ty = 0; ty < rows; ty++) {
    const uint32_t y = y0 + ty;
    const bool interiorRow = y > 0 && y + 1 < height && width >= 3;
    for (uint32_t start = 0; start < columns; start += stretch) {
      const uint32_t count = columns - start < stretch ? columns - start : stretch;
      for (uint32_t tx = 0; tx < count; tx++) {
        const uint32_t x = x0 + start + tx;
        uint8_t* blurredPixel = blurredRow + size_t(tx) * 3;
        if (!interiorRow || x == 0 || x + 1 == width) {
          blurBorderPixel(image, x, y, blurredPixel);
          continue;
        }
        for (uint32_t channel = 0; channel < 3; channel++) {
          blurredPixel[channel] = interiorMean(image, x, y, channel);
        }
      }
      const size_t offset = y * image.rowBytes + size_t(x0 + start) * 3;
      const BlendRow row = {pixels + offset, blurredRow,
                            mask + y * rowStep(maskRowBytes) + x0 + start,
                            target + size_t(ty) * targetRowBytes + size_t(start) * 3, count};
      blendRowPortable(row, strength, settings().smoothRegion);
    }
  }
}
