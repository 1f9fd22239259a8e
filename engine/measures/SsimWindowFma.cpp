// Built for AVX with fused multiply-adds (CMakeLists.txt); called only where
// both the processor and the system have them. Each multiply-add rounds once,
// so the filtered values differ from the other builds' in the last bits.
#include <immintrin.h>

#include "engine/measures/SsimWindowLanes.h"

namespace {

struct FmaLanes {
  using Vector = __m256d;
  static constexpr size_t count = 4;
  static Vector broadcast(double value) { return _mm256_set1_pd(value); }
  static Vector load(const double* at) { return _mm256_loadu_pd(at); }
  static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
  static Vector mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
  static Vector mulAdd(Vector a, Vector b, Vector c) { return _mm256_fmadd_pd(a, b, c); }
  static Vector div(Vector a, Vector b) { return _mm256_div_pd(a, b); }
  static void store(double* at, Vector value) { _mm256_storeu_pd(at, value); }
  static double sum(Vector value) {
    const __m128d pairs =
        _mm_add_pd(_mm256_castpd256_pd128(value), _mm256_extractf128_pd(value, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
  }
};

}  // namespace

double windowRowFma(const WindowPass& pass) { return windowRowLanes<FmaLanes>(pass); }
