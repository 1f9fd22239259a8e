// Built for AVX (CMakeLists.txt); called only where both the processor and
// the system have it. No fused multiply-add: the sums stay those of the
// other builds.
#include <immintrin.h>

#include "engine/SsimWindowLanes.h"

namespace {

struct AvxLanes {
  using Vector = __m256d;
  static constexpr size_t count = 4;
  static Vector broadcast(double value) { return _mm256_set1_pd(value); }
  static Vector load(const double* at) { return _mm256_loadu_pd(at); }
  static void store(double* at, Vector value) { _mm256_storeu_pd(at, value); }
  static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
  static Vector mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
};

}  // namespace

double windowRowAvx(const WindowPass& pass) { return windowRowLanes<AvxLanes>(pass); }
