// Built for AVX (CMakeLists.txt); called only where both the processor and
// the system have it. No fused multiply-add: the filtered values are the SSE2
// build's. The luma rows here serve the fused build too.
#include <immintrin.h>
#include <string.h>

#include "engine/measures/RgbChannels.h"
#include "engine/measures/SsimWindowLanes.h"

namespace {

struct AvxLanes {
  using Vector = __m256d;
  static constexpr size_t count = 4;
  static Vector broadcast(double value) { return _mm256_set1_pd(value); }
  static Vector load(const double* at) { return _mm256_loadu_pd(at); }
  static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
  static Vector mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
  static Vector mulAdd(Vector a, Vector b, Vector c) {
    return _mm256_add_pd(_mm256_mul_pd(a, b), c);
  }
  static Vector div(Vector a, Vector b) { return _mm256_div_pd(a, b); }
  static void store(double* at, Vector value) { _mm256_storeu_pd(at, value); }
  static double sum(Vector value) {
    const __m128d pairs =
        _mm_add_pd(_mm256_castpd256_pd128(value), _mm256_extractf128_pd(value, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
  }
};

// Four bytes from the low ones of `bytes`, as doubles times the weight.
__m256d weighted(double weight, __m128i bytes) {
  return _mm256_mul_pd(_mm256_set1_pd(weight), _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes)));
}

// The luma of four RGB pixels, each channel's bytes the low four of its
// register, as the portable formula spells it (this build has no fused
// multiply-add): the doubles the SSE2 build's tables give.
__m256d lumaOfFour(__m128i red, __m128i green, __m128i blue) {
  return _mm256_add_pd(_mm256_add_pd(weighted(0.299, red), weighted(0.587, green)),
                       weighted(0.114, blue));
}

void lumaRowAvx(const uint8_t* pixels, int channels, size_t width, double* luma) {
  size_t i = 0;
  if (channels == 1) {
    for (; i + 4 <= width; i += 4) {
      int32_t four;
      memcpy(&four, pixels + i, sizeof four);
      const __m128i bytes = _mm_cvtsi32_si128(four);
      _mm256_storeu_pd(luma + i, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes)));
    }
  } else {
    for (; i + 8 <= width; i += 8) {
      const EightPixels eight = channelsOfEight(pixels + 3 * i);
      _mm256_storeu_pd(luma + i, lumaOfFour(eight.red, eight.green, eight.blue));
      _mm256_storeu_pd(luma + i + 4,
                       lumaOfFour(_mm_srli_si128(eight.red, 4), _mm_srli_si128(eight.green, 4),
                                  _mm_srli_si128(eight.blue, 4)));
    }
  }
  lumaRow(pixels + i * size_t(channels), channels, width - i, luma + i);
}

}  // namespace

void storeRowAvx(const ImageRows& rows, double* planes) {
  lumaRowAvx(rows.source, rows.channels, rows.width, planes);
  lumaRowAvx(rows.decoded, rows.channels, rows.width, planes + rows.stride);
}

double windowRowAvx(const WindowPass& pass) { return windowRowLanes<AvxLanes>(pass); }
