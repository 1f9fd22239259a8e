/*
 * Compares a decoded image with its source, row by row from the top, and yields PSNR and mean
 * SSIM. Squared error is summed directly. For SSIM a ring keeps the latest windowSide rows, and
 * each row that completes a window adds one row of SSIM values to the sum.
 */
#include "engine/ImageMeasures.h"

#include <math.h>

#include "engine/BlendRow.h"
#include "engine/SsimWindow.h"

namespace {

constexpr int quantities = ssimQuantities;
static_assert(ImageMeasures::windowSide == ssimSide, "one window");
constexpr double sigma = 1.5;

}  // namespace

ImageMeasures::ImageMeasures(uint32_t width, uint32_t height, int channels)
    : width_(width), height_(height), channels_(channels), sse2_(processorHasSse2()) {
  windowRow_ = processorHasAvx() ? windowRowAvx : sse2_ ? windowRowSse2 : windowRowPortable;
  double sum = 0;
  for (int k = 0; k < windowSide; k++) {
    const double offset = k - windowRadius;
    weights_[k] = exp(-0.5 * offset * offset / (sigma * sigma));
    sum += weights_[k];
  }
  // Scaled to add up to 1, so that a weighted sum over the window is a mean.
  for (double& weight : weights_) weight /= sum;
  // An image smaller than the window leaves the ring empty: addRow then skips SSIM, and ssim()
  // answers NAN.
  if (width_ >= windowSide && height_ >= windowSide) {
    ring_.resize(size_t(windowSide) * ssimRingPlanes * width_);
    columns_.resize(size_t(quantities) * width_);
    filtered_.resize(size_t(quantities) * width_);
    ssimRow_.resize(width_);
  }
}

void ImageMeasures::addRow(const uint8_t* source, const uint8_t* decoded) {
  const size_t samples = size_t(width_) * size_t(channels_);
  for (size_t i = 0; i < samples; i++) {
    const int difference = int(source[i]) - int(decoded[i]);
    squaredError_ += uint64_t(difference * difference);
  }
  samples_ += samples;
  if (ring_.empty()) return;
  storeRow(source, decoded);
  // Counted after storing, since storeRow takes the row's ring slot from the old count.
  rowsSeen_++;
  if (rowsSeen_ < uint32_t(windowSide)) return;
  addWindowRow();
}

void ImageMeasures::storeRow(const uint8_t* source, const uint8_t* decoded) {
  double* planes = ring_.data() + size_t(rowsSeen_ % windowSide) * ssimRingPlanes * width_;
  const ImageRows rows = {source, decoded, channels_, width_};
  (sse2_ ? storeRowSse2 : storeRowPortable)(rows, planes);
}

void ImageMeasures::addWindowRow() {
  const size_t plane = size_t(ssimRingPlanes) * width_;
  const uint32_t oldest = rowsSeen_ - windowSide;
  const double* rows[windowSide];
  // Puts the rows in image order, oldest first. With a side of 11 and 13 rows seen, oldest is 2,
  // so the slots are 2 to 10, then 0 and 1.
  for (int k = 0; k < windowSide; k++) rows[k] = ring_.data() + ((oldest + k) % windowSide) * plane;
  const WindowPass pass = {weights_,        width_,           rows,
                           columns_.data(), filtered_.data(), ssimRow_.data()};
  ssimSum_ += windowRow_(pass);
  ssimCount_ += width_ - 2 * windowRadius;
}

double ImageMeasures::ssim() const { return ssimCount_ ? ssimSum_ / double(ssimCount_) : NAN; }

double ImageMeasures::psnr() const {
  if (samples_ == 0) return NAN;
  // Identical images would divide by zero below. A mean squared error of 1 gives about 48.13 dB.
  if (squaredError_ == 0) return INFINITY;
  const double meanSquaredError = double(squaredError_) / double(samples_);
  return 10 * log10(255.0 * 255.0 / meanSquaredError);
}
