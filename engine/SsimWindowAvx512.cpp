// Built for AVX-512 (CMakeLists.txt), eight doubles at a time with fused
// multiply-adds; called only where both the processor and the system have it.
// A 32-bit program has eight vector registers, so the weights are read from
// memory as the instructions' operands.
#include <immintrin.h>

#include "engine/SsimWindowLanes.h"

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

// Eight pixels' bytes of one channel from 24 bytes of RGB, `low` holding
// bytes 0 to 15 and `high` bytes 8 to 23: each mask picks its bytes (a set
// top bit gives 0) and the two halves are joined.
__m256i channelOf(__m128i low, __m128i high, __m128i fromLow, __m128i fromHigh) {
  const __m128i bytes =
      _mm_or_si128(_mm_shuffle_epi8(low, fromLow), _mm_shuffle_epi8(high, fromHigh));
  return _mm256_cvtepu8_epi32(bytes);
}

// The eight values as doubles. Through the zero-masked form: GCC 12's plain
// _mm512_cvtepi32_pd trips its own uninitialised-value warning.
__m512d doublesOf(__m256i values) { return _mm512_maskz_cvtepi32_pd(__mmask8(0xFF), values); }

__m512d weighted(double weight, __m256i bytes) {
  return _mm512_mul_pd(_mm512_set1_pd(weight), doublesOf(bytes));
}

// The luma of eight RGB pixels as the portable formula spells it: each
// product rounded, then red plus green, plus blue (no fused multiply-add,
// CMakeLists.txt), the doubles the SSE2 build's tables give.
__m512d lumaOfEight(const uint8_t* pixels) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 8));
  const __m256i red = channelOf(
      low, high, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i green = channelOf(
      low, high, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i blue = channelOf(
      low, high, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1));
  return _mm512_add_pd(_mm512_add_pd(weighted(0.299, red), weighted(0.587, green)),
                       weighted(0.114, blue));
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
