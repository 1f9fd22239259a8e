// How near a decoded file lies to its source, taken row by row so that no
// trial holds a second image:
//  - SSIM on luma Y = 0.299 R + 0.587 G + 0.114 B in double precision (a gray
//    image's value as it is), with an 11 × 11 Gaussian window of sigma 1.5
//    (normalised, truncated at 3.5 sigma), K1 0.01, K2 0.03, L 255, population
//    (co)variances, averaged over the pixels whose window lies wholly inside
//    the image. This is scikit-image's structural_similarity with
//    gaussian_weights=True, sigma=1.5, use_sample_covariance=False,
//    data_range=255: its filter's border handling only reaches the pixels it
//    crops away before the mean.
//  - PSNR over every channel: 10 log10(255² / MSE), infinite when identical.
#pragma once

#include <stdint.h>

#include <vector>

#include "engine/measures/LumaTables.h"

struct ImageRows;
struct WindowPass;

// The builds of the row work, narrowest first: portable code, SSE2 (two
// doubles at a time, and the luma by table), AVX (four), AVX with fused
// multiply-adds, AVX-512 (eight, fused). All work in double precision.
enum class MeasureBuild { portable, sse2, avx, fma, avx512, widest };

class ImageMeasures {
 public:
  static constexpr int windowRadius = 5;
  static constexpr int windowSide = 2 * windowRadius + 1;

  // `channels` is 1 for a gray image and 3 for RGB; sizes of 0 are allowed.
  // `build` must be one this processor runs; the widest by default. Throws
  // std::bad_alloc.
  ImageMeasures(uint32_t width, uint32_t height, int channels,
                MeasureBuild build = MeasureBuild::widest);

  // Whether the processor and the system run the build.
  static bool runs(MeasureBuild build);

  // The next row of both images, `channels` bytes a pixel each.
  void addRow(const uint8_t* source, const uint8_t* decoded);

  // NaN when the image is smaller than the window in either direction.
  double ssim() const;
  // +infinity for identical images, NaN for an empty one.
  double psnr() const;

 private:
  void storeRow(const uint8_t* source, const uint8_t* decoded);
  // Filters the window's rows down, then along, and adds the SSIM of every
  // pixel whose window lies inside the image.
  void addWindowRow();

  uint32_t width_;
  uint32_t height_;
  int channels_;
  double weights_[windowSide];
  // The last windowSide rows of x and y (x source, y decoded luma), row r of
  // plane q at ((r % windowSide) × 2 + q) × stride_ from ringStart_.
  std::vector<double> ring_;
  std::vector<double> columns_;  // the four quantities filtered down the window
  size_t stride_ = 0;            // width_ rounded up to whole 64-byte lines
  double* ringStart_ = nullptr;  // the first line boundary in ring_
  double* columnsStart_ = nullptr;
  double (*windowRow_)(const WindowPass&);       // the window rows of the build
  void (*storeRow_)(const ImageRows&, double*);  // the luma rows of the build
  bool sse2_;              // the SSE2 build's squared errors, and the tables of its luma rows
  LumaTables lumaTables_;  // filled only for them
  uint32_t rowsSeen_ = 0;
  double ssimSum_ = 0;
  uint64_t ssimCount_ = 0;
  uint64_t squaredError_ = 0;
  uint64_t samples_ = 0;
};
