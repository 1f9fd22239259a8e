// One row of the SSIM window's work, over plain arrays. The portable build
// (SsimWindowPortable.cpp) runs these loops as they are; the SSE2 build
// (SsimWindowSse2.cpp) and the AVX one (SsimWindowAvx.cpp) run the two
// filters two or four values at a time and the rest as here. All sum in the
// same order; the portable build differs only in the x87 unit's wider
// intermediate rounding.
#pragma once

#include <stddef.h>
#include <stdint.h>

// x, y, x² + y² and xy: the SSIM needs the two variances only as their sum,
// and the filter is linear, so one plane filters both squares.
constexpr int ssimQuantities = 4;
// The ring keeps only x and y: the squares and products are taken as the
// window passes, which reads half the memory of keeping them.
constexpr int ssimRingPlanes = 2;
constexpr int ssimRadius = 5;
constexpr int ssimSide = 2 * ssimRadius + 1;

struct WindowPass {
  const double* weights;  // ssimSide of them
  size_t width;
  const double* const* rows;  // ssimSide rows of x and y, oldest first
  double* columns;            // four planes: the rows filtered down
  double* filtered;           // four planes: the columns filtered along
  double* ssim;               // one plane: each pixel's SSIM
};

// The SSIM summed over the row's pixels whose window lies inside the image
// (width − 10 of them; width is at least 11).
double windowRowPortable(const WindowPass& pass);
double windowRowSse2(const WindowPass& pass);
double windowRowAvx(const WindowPass& pass);
// Whether the processor and the system (which must keep the wider registers
// across thread switches) both have AVX.
bool processorHasAvx();

struct ImageRows {
  const uint8_t* source;
  const uint8_t* decoded;
  int channels;  // 1 gray, 3 RGB
  size_t width;
};

// Writes one row of x and then y (the ring's layout) from a row of each
// image.
void storeRowPortable(const ImageRows& rows, double* planes);
void storeRowSse2(const ImageRows& rows, double* planes);

namespace {

constexpr double ssimC1 = (0.01 * 255) * (0.01 * 255);
constexpr double ssimC2 = (0.03 * 255) * (0.03 * 255);

// The windowed SSIM of one pixel from its four filtered quantities (mss the
// mean of x² + y²).
inline double ssimOf(double mx, double my, double mss, double mxy) {
  const double squaredMeans = mx * mx + my * my;
  const double variances = mss - squaredMeans;
  const double vxy = mxy - mx * my;
  return ((2 * mx * my + ssimC1) * (2 * vxy + ssimC2)) /
         ((squaredMeans + ssimC1) * (variances + ssimC2));
}

// The weighted sum of valueOf(k) over the window's ssimSide values: the centre
// first, then each pair from the outside in.
template <typename ValueOf>
inline double windowSumOf(const double* weights, ValueOf valueOf) {
  double sum = weights[ssimRadius] * valueOf(ssimRadius);
  for (int k = 0; k < ssimRadius; k++) sum += weights[k] * (valueOf(k) + valueOf(ssimSide - 1 - k));
  return sum;
}

// Column i of the four planes filtered down, the squares and products taken
// from the ring's x and y as the window passes them.
inline void filterDownAt(const WindowPass& pass, size_t i) {
  const size_t w = pass.width;
  const double* const* rows = pass.rows;
  auto x = [&](int k) { return rows[k][i]; };
  auto y = [&](int k) { return rows[k][w + i]; };
  pass.columns[i] = windowSumOf(pass.weights, x);
  pass.columns[w + i] = windowSumOf(pass.weights, y);
  pass.columns[2 * w + i] =
      windowSumOf(pass.weights, [&](int k) { return x(k) * x(k) + y(k) * y(k); });
  pass.columns[3 * w + i] = windowSumOf(pass.weights, [&](int k) { return x(k) * y(k); });
}

inline void filterDown(const WindowPass& pass) {
  for (size_t i = 0; i < pass.width; i++) filterDownAt(pass, i);
}

inline void filterAlong(const WindowPass& pass) {
  const size_t valid = pass.width - 2 * ssimRadius;
  for (int q = 0; q < ssimQuantities; q++) {
    const double* column = pass.columns + q * pass.width + ssimRadius;
    double* out = pass.filtered + q * pass.width;
    for (size_t c = 0; c < valid; c++) {
      double sum = pass.weights[ssimRadius] * column[c];
      for (int k = 0; k < ssimRadius; k++)
        sum += pass.weights[k] * (column[c + k - ssimRadius] + column[c + ssimRadius - k]);
      out[c] = sum;
    }
  }
}

inline double ssimRow(const WindowPass& pass) {
  const size_t valid = pass.width - 2 * ssimRadius;
  const double* f = pass.filtered;
  const size_t w = pass.width;
  for (size_t c = 0; c < valid; c++)
    pass.ssim[c] = ssimOf(f[c], f[w + c], f[2 * w + c], f[3 * w + c]);
  double sum = 0;
  for (size_t c = 0; c < valid; c++) sum += pass.ssim[c];
  return sum;
}

inline void lumaRow(const uint8_t* pixels, int channels, size_t width, double* luma) {
  if (channels == 1) {
    for (size_t i = 0; i < width; i++) luma[i] = pixels[i];
    return;
  }
  for (size_t i = 0; i < width; i++) {
    const uint8_t* pixel = pixels + 3 * i;
    luma[i] = 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
  }
}

inline void storeRow(const ImageRows& rows, double* planes) {
  lumaRow(rows.source, rows.channels, rows.width, planes);
  lumaRow(rows.decoded, rows.channels, rows.width, planes + rows.width);
}

inline double windowRow(const WindowPass& pass) {
  filterDown(pass);
  filterAlong(pass);
  return ssimRow(pass);
}

}  // namespace
