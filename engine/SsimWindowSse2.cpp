// Built for SSE2 arithmetic (CMakeLists.txt); called only where the
// processor has it.
#include <emmintrin.h>

#include "engine/SsimWindowLanes.h"

namespace {

struct Sse2Lanes {
  using Vector = __m128d;
  // Vector steps cover whole pairs only: at width 11, filterDownLanes takes columns 0 to 9 in five
  // steps and leaves column 10 to filterDownAt.
  static constexpr size_t count = 2;
  static Vector broadcast(double value) { return _mm_set1_pd(value); }
  // Unaligned, because neighbouring taps start one double, 8 bytes, apart, so they cannot all lie
  // on 16-byte boundaries.
  static Vector load(const double* at) { return _mm_loadu_pd(at); }
  static void store(double* at, Vector value) { _mm_storeu_pd(at, value); }
  static Vector add(Vector a, Vector b) { return _mm_add_pd(a, b); }
  static Vector mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
};

}  // namespace

double windowRowSse2(const WindowPass& pass) { return windowRowLanes<Sse2Lanes>(pass); }

void storeRowSse2(const ImageRows& rows, double* planes) { storeRow(rows, planes); }
