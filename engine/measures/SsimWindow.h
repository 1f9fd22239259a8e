// One row of the SSIM window's work, over plain arrays, all in double
// precision. The portable build (SsimWindowPortable.cpp) runs these loops as
// they are; the vector builds (SsimWindowLanes.h) run the filters and the
// per-pixel formula two, four or eight values at a time. The filters sum in
// the same order in every build, but the vector builds add the row's pixels
// up in as many partial sums as they have lanes, the fused builds round each
// multiply-add once, and the portable build keeps the x87 unit's wider
// intermediates: builds differ only in the last bits.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/measures/LumaTables.h"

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
  size_t stride;              // doubles from one plane to the next, at least width
  const double* const* rows;  // ssimSide rows of x and y, oldest first
  double* columns;            // four planes: the rows filtered down
};

// The SSIM summed over the row's pixels whose window lies inside the image
// (width − 10 of them; width is at least 11).
double windowRowPortable(const WindowPass& pass);
double windowRowSse2(const WindowPass& pass);
double windowRowAvx(const WindowPass& pass);
double windowRowFma(const WindowPass& pass);
double windowRowAvx512(const WindowPass& pass);
// Whether the processor and the system (which must keep the wider registers
// across thread switches) both have AVX (with the byte shuffles and widening
// of SSSE3 and SSE4.1), AVX with fused multiply-adds, and AVX-512.
bool processorHasAvx();
bool processorHasFma();
bool processorHasAvx512();

struct ImageRows {
  const uint8_t* source;
  const uint8_t* decoded;
  int channels;  // 1 gray, 3 RGB
  size_t width;
  size_t stride;             // doubles from x to y in the ring's rows
  const LumaTables* tables;  // the SSE2 build's; the portable build multiplies
};

// Writes one row of x and then y (the ring's layout) from a row of each
// image.
void storeRowPortable(const ImageRows& rows, double* planes);
void storeRowSse2(const ImageRows& rows, double* planes);
void storeRowAvx(const ImageRows& rows, double* planes);
void storeRowAvx512(const ImageRows& rows, double* planes);

// The sum of the squared differences of `count` bytes.
uint64_t squaredErrorPortable(const uint8_t* a, const uint8_t* b, size_t count);
uint64_t squaredErrorSse2(const uint8_t* a, const uint8_t* b, size_t count);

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
// from the ring's x and y as the window passes them; the rows in order from
// the oldest, as the vector builds sum them.
inline void filterDownAt(const WindowPass& pass, size_t i) {
  const size_t stride = pass.stride;
  double sums[ssimQuantities] = {0, 0, 0, 0};
  for (int k = 0; k < ssimSide; k++) {
    const double weight = pass.weights[k];
    const double x = pass.rows[k][i], y = pass.rows[k][stride + i];
    sums[0] += weight * x;
    sums[1] += weight * y;
    sums[2] += weight * (x * x + y * y);
    sums[3] += weight * (x * y);
  }
  for (int q = 0; q < ssimQuantities; q++) pass.columns[q * stride + i] = sums[q];
}

inline void filterDown(const WindowPass& pass) {
  for (size_t i = 0; i < pass.width; i++) filterDownAt(pass, i);
}

// The SSIM of the valid pixel c: the four columns' planes filtered along the
// row around column c + ssimRadius.
inline double ssimAlongAt(const WindowPass& pass, size_t c) {
  double mean[ssimQuantities];
  for (int q = 0; q < ssimQuantities; q++) {
    const double* column = pass.columns + q * pass.stride + c;
    mean[q] = windowSumOf(pass.weights, [&](int k) { return column[k]; });
  }
  return ssimOf(mean[0], mean[1], mean[2], mean[3]);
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
  lumaRow(rows.decoded, rows.channels, rows.width, planes + rows.stride);
}

inline double windowRow(const WindowPass& pass) {
  filterDown(pass);
  double sum = 0;
  for (size_t c = 0; c + 2 * ssimRadius < pass.width; c++) sum += ssimAlongAt(pass, c);
  return sum;
}

inline uint64_t squaredError(const uint8_t* a, const uint8_t* b, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; i++) {
    const int difference = int(a[i]) - int(b[i]);
    sum += uint64_t(difference * difference);
  }
  return sum;
}

}  // namespace
