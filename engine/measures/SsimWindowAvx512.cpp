// Built for AVX-512 (CMakeLists.txt), eight doubles at a time with fused
// multiply-adds; called only where both the processor and the system have it.
// A 32-bit program has eight vector registers, so the weights are read from
// memory as the instructions' operands.
#include <immintrin.h>

#include "engine/measures/RgbChannels.h"
#include "engine/measures/SsimWindowLanes.h"

namespace {

struct Avx512Lanes {
  using Vector = __m512d;
  static constexpr size_t count = 8;
  static Vector broadcast(double value) { return _mm512_set1_pd(value); }
  static Vector load(const double* at) { return _mm512_loadu_pd(at); }
  static Vector add(Vector a, Vector b) { return _mm512_add_pd(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm512_sub_pd(a, b); }
  static Vector mul(Vector a, Vector b) { return _mm512_mul_pd(a, b); }
  static Vector mulAdd(Vector a, Vector b, Vector c) { return _mm512_fmadd_pd(a, b, c); }
  static Vector div(Vector a, Vector b) { return _mm512_div_pd(a, b); }
  static void store(double* at, Vector value) { _mm512_storeu_pd(at, value); }
  // Through memory: GCC 12's _mm512_reduce_add_pd trips its own
  // uninitialised-value warning.
  static double sum(Vector value) {
    double lanes[count];
    _mm512_storeu_pd(lanes, value);
    double total = 0;
    for (double lane : lanes) total += lane;
    return total;
  }
};

// The eight values as doubles. Through the zero-masked form: GCC 12's plain
// _mm512_cvtepi32_pd trips its own uninitialised-value warning.
__m512d doublesOf(__m256i values) { return _mm512_maskz_cvtepi32_pd(__mmask8(0xFF), values); }

__m512d weighted(double weight, __m128i bytes) {
  return _mm512_mul_pd(_mm512_set1_pd(weight), doublesOf(_mm256_cvtepu8_epi32(bytes)));
}

// The luma of eight RGB pixels as the portable formula spells it: each
// product rounded, then red plus green, plus blue (no fused multiply-add,
// CMakeLists.txt), the doubles the SSE2 build's tables give.
__m512d lumaOfEight(const uint8_t* pixels) {
  const EightPixels eight = channelsOfEight(pixels);
  return _mm512_add_pd(_mm512_add_pd(weighted(0.299, eight.red), weighted(0.587, eight.green)),
                       weighted(0.114, eight.blue));
}

void lumaRowAvx512(const uint8_t* pixels, int channels, size_t width, double* luma) {
  size_t i = 0;
  if (channels == 1) {
    for (; i + 8 <= width; i += 8) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + i));
      _mm512_storeu_pd(luma + i, doublesOf(_mm256_cvtepu8_epi32(bytes)));
    }
  } else {
    for (; i + 8 <= width; i += 8) _mm512_storeu_pd(luma + i, lumaOfEight(pixels + 3 * i));
  }
  lumaRow(pixels + i * size_t(channels), channels, width - i, luma + i);
}

}  // namespace

void storeRowAvx512(const ImageRows& rows, double* planes) {
  lumaRowAvx512(rows.source, rows.channels, rows.width, planes);
  lumaRowAvx512(rows.decoded, rows.channels, rows.width, planes + rows.stride);
}

double windowRowAvx512(const WindowPass& pass) { return windowRowLanes<Avx512Lanes>(pass); }
