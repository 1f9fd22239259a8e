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

}  // namespace

double windowRowAvx512(const WindowPass& pass) { return windowRowLanes<Avx512Lanes>(pass); }
