/*
 * Accumulates squared error and SSIM over pairs of rows, so the results can be read once the last
 * row is in. The constructor picks the row functions for the processor and sizes the buffers. Each
 * addRow adds to the error sum, stores the pair's luma in a ring of 11 rows and, once the ring is
 * full, filters the window ending at that row. Rows must come in image order, because the ring
 * slot follows from the count of rows seen.
 */
#include "engine/measures/ImageMeasures.h"

#include <math.h>
#include <stdint.h>

#include "engine/kernels/BlendRow.h"
#include "engine/measures/SsimWindow.h"

namespace {

constexpr int quantities = ssimQuantities;
static_assert(ImageMeasures::windowSide == ssimSide, "one window");
constexpr double sigma = 1.5;
// Planes start on 64-byte lines: a misaligned AVX-512 load touches two.
constexpr size_t lineBytes = 64, lineDoubles = lineBytes / sizeof(double);

// Rounds up to a multiple of 8 doubles: width 100 gives 104.
size_t planeStrideOf(uint32_t width) {
  return (width + lineDoubles - 1) / lineDoubles * lineDoubles;
}

// `doubles` of `buffer`'s own, from its first line boundary on.
double* lineAlignedIn(std::vector<double>& buffer, size_t doubles) {
  // The extra line leaves room for the shift: data 16 bytes past a boundary starts 48 bytes, or 6
  // doubles, further on.
  buffer.resize(doubles + lineDoubles);
  const size_t misalignment = reinterpret_cast<uintptr_t>(buffer.data()) % lineBytes;
  return buffer.data() + (lineBytes - misalignment) % lineBytes / sizeof(double);
}

}  // namespace

bool ImageMeasures::runs(MeasureBuild build) {
  switch (build) {
    case MeasureBuild::portable:
    case MeasureBuild::widest: return true;
    case MeasureBuild::sse2: return processorHasSse2();
    case MeasureBuild::avx: return processorHasAvx();
    case MeasureBuild::fma: return processorHasFma();
    case MeasureBuild::avx512: return processorHasAvx512();
  }
  return false;
}

namespace {

MeasureBuild widestBuild() {
  // Ordered widest first, as the first build that runs is taken.
  for (MeasureBuild build :
       {MeasureBuild::avx512, MeasureBuild::fma, MeasureBuild::avx, MeasureBuild::sse2})
    if (ImageMeasures::runs(build)) return build;
  return MeasureBuild::portable;
}

using WindowRow = double (*)(const WindowPass&);

WindowRow windowRowOf(MeasureBuild build) {
  switch (build) {
    case MeasureBuild::sse2: return windowRowSse2;
    case MeasureBuild::avx: return windowRowAvx;
    case MeasureBuild::fma: return windowRowFma;
    case MeasureBuild::avx512: return windowRowAvx512;
    default: return windowRowPortable;
  }
}

using StoreRow = void (*)(const ImageRows&, double*);

StoreRow storeRowOf(MeasureBuild build) {
  switch (build) {
    case MeasureBuild::sse2: return storeRowSse2;
    case MeasureBuild::avx:
    case MeasureBuild::fma: return storeRowAvx;
    case MeasureBuild::avx512: return storeRowAvx512;
    default: return storeRowPortable;
  }
}

}  // namespace

ImageMeasures::ImageMeasures(uint32_t width, uint32_t height, int channels, MeasureBuild build)
    : width_(width), height_(height), channels_(channels) {
  // Must be resolved before the lookups below, whose default would give portable rows for widest.
  if (build == MeasureBuild::widest) build = widestBuild();
  windowRow_ = windowRowOf(build);
  sse2_ = build != MeasureBuild::portable;
  storeRow_ = storeRowOf(build);
  double sum = 0;
  for (int k = 0; k < windowSide; k++) {
    const double offset = k - windowRadius;
    weights_[k] = exp(-0.5 * offset * offset / (sigma * sigma));
    sum += weights_[k];
  }
  for (double& weight : weights_) weight /= sum;
  if (sse2_) fillLumaTablesSse2(&lumaTables_);
  // A smaller image leaves the ring empty, which addRow takes as the sign to skip SSIM; PSNR still
  // counts its rows.
  if (width_ >= windowSide && height_ >= windowSide) {
    stride_ = planeStrideOf(width_);
    ringStart_ = lineAlignedIn(ring_, windowSide * ssimRingPlanes * stride_);
    columnsStart_ = lineAlignedIn(columns_, quantities * stride_);
  }
}

void ImageMeasures::addRow(const uint8_t* source, const uint8_t* decoded) {
  const size_t samples = size_t(width_) * size_t(channels_);
  squaredError_ += (sse2_ ? squaredErrorSse2 : squaredErrorPortable)(source, decoded, samples);
  samples_ += samples;
  if (ring_.empty()) return;
  storeRow(source, decoded);
  rowsSeen_++;
  if (rowsSeen_ < uint32_t(windowSide)) return;
  addWindowRow();
}

void ImageMeasures::storeRow(const uint8_t* source, const uint8_t* decoded) {
  double* planes = ringStart_ + (rowsSeen_ % windowSide) * ssimRingPlanes * stride_;
  const ImageRows rows = {source, decoded, channels_, width_, stride_, &lumaTables_};
  storeRow_(rows, planes);
}

void ImageMeasures::addWindowRow() {
  const size_t rowPlanes = ssimRingPlanes * stride_;
  // The newest row is already counted: with 13 seen, the window is rows 2 to 12, read from slots 2
  // to 10, then 0 and 1, so the weights meet the rows from top to bottom.
  const uint32_t oldest = rowsSeen_ - windowSide;
  const double* rows[windowSide];
  for (int k = 0; k < windowSide; k++)
    rows[k] = ringStart_ + ((oldest + k) % windowSide) * rowPlanes;
  const WindowPass pass = {weights_, width_, stride_, rows, columnsStart_};
  ssimSum_ += windowRow_(pass);
  // Five pixels at either end lack a full window: width 100 adds 90.
  ssimCount_ += width_ - 2 * windowRadius;
}

double ImageMeasures::ssim() const { return ssimCount_ ? ssimSum_ / double(ssimCount_) : NAN; }

double ImageMeasures::psnr() const {
  if (samples_ == 0) return NAN;
  // Identical images would otherwise divide by zero below.
  if (squaredError_ == 0) return INFINITY;
  const double meanSquaredError = double(squaredError_) / double(samples_);
  return 10 * log10(255.0 * 255.0 / meanSquaredError);
}
