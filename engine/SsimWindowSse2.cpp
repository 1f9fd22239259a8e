// Built for SSE2 arithmetic (CMakeLists.txt); called only where the
// processor has it. The two filters run over two values at once with the
// window's weights held in registers, in the portable build's order of
// operations, so that both give the same sums.
#include <emmintrin.h>

#include "engine/SsimWindow.h"

namespace {

struct Taps {
  __m128d weight[ssimRadius + 1];
};

Taps tapsOf(const double* weights) {
  Taps taps;
  for (int k = 0; k <= ssimRadius; k++) taps.weight[k] = _mm_set1_pd(weights[k]);
  return taps;
}

// The weighted sum of the window's values, the centre first, then each pair
// from the outside in: element `at` of each of the window's ssimSide arrays.
inline __m128d windowSum(const Taps& taps, const double* const* values, size_t at) {
  __m128d sum = _mm_mul_pd(taps.weight[ssimRadius], _mm_loadu_pd(values[ssimRadius] + at));
  for (int k = 0; k < ssimRadius; k++) {
    const __m128d pair =
        _mm_add_pd(_mm_loadu_pd(values[k] + at), _mm_loadu_pd(values[ssimSide - 1 - k] + at));
    sum = _mm_add_pd(sum, _mm_mul_pd(taps.weight[k], pair));
  }
  return sum;
}

void filterDownSse2(const WindowPass& pass, const Taps& taps) {
  const size_t plane = ssimQuantities * pass.width;
  size_t i = 0;
  for (; i + 2 <= plane; i += 2) _mm_storeu_pd(pass.columns + i, windowSum(taps, pass.rows, i));
  for (; i < plane; i++) {
    double sum = pass.weights[ssimRadius] * pass.rows[ssimRadius][i];
    for (int k = 0; k < ssimRadius; k++)
      sum += pass.weights[k] * (pass.rows[k][i] + pass.rows[ssimSide - 1 - k][i]);
    pass.columns[i] = sum;
  }
}

void filterAlongSse2(const WindowPass& pass, const Taps& taps) {
  const size_t valid = pass.width - 2 * ssimRadius;
  for (int q = 0; q < ssimQuantities; q++) {
    const double* column = pass.columns + q * pass.width;
    // Tap k of output c reads column c + k: the same arrays shifted.
    const double* shifted[ssimSide];
    for (int k = 0; k < ssimSide; k++) shifted[k] = column + k;
    double* out = pass.filtered + q * pass.width;
    size_t c = 0;
    for (; c + 2 <= valid; c += 2) _mm_storeu_pd(out + c, windowSum(taps, shifted, c));
    for (; c < valid; c++) {
      double sum = pass.weights[ssimRadius] * shifted[ssimRadius][c];
      for (int k = 0; k < ssimRadius; k++)
        sum += pass.weights[k] * (shifted[k][c] + shifted[ssimSide - 1 - k][c]);
      out[c] = sum;
    }
  }
}

}  // namespace

double windowRowSse2(const WindowPass& pass) {
  const Taps taps = tapsOf(pass.weights);
  filterDownSse2(pass, taps);
  filterAlongSse2(pass, taps);
  return ssimRow(pass);
}

void storeRowSse2(const ImageRows& rows, double* planes) { storeRow(rows, planes); }
