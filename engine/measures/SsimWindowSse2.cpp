// Built for SSE2 arithmetic (CMakeLists.txt); called only where the
// processor has it.
#include <emmintrin.h>

#include "engine/measures/SsimWindowLanes.h"

namespace {

struct Sse2Lanes {
  using Vector = __m128d;
  static constexpr size_t count = 2;
  static Vector broadcast(double value) { return _mm_set1_pd(value); }
  static Vector load(const double* at) { return _mm_loadu_pd(at); }
  static Vector add(Vector a, Vector b) { return _mm_add_pd(a, b); }
  static Vector sub(Vector a, Vector b) { return _mm_sub_pd(a, b); }
  static Vector mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
  static Vector mulAdd(Vector a, Vector b, Vector c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
  static Vector div(Vector a, Vector b) { return _mm_div_pd(a, b); }
  static void store(double* at, Vector value) { _mm_storeu_pd(at, value); }
  static double sum(Vector value) {
    // unpackhi copies the upper double into the lower place, so the single-lane add gives lane 0
    // plus lane 1, which is then read out.
    return _mm_cvtsd_f64(_mm_add_sd(value, _mm_unpackhi_pd(value, value)));
  }
};

// Gray bytes are only converted and never touch the tables; any other channel count is read as
// three bytes a pixel.
void lumaRowFromTables(const uint8_t* pixels, int channels, size_t width, const LumaTables& tables,
                       double* luma) {
  if (channels == 1) {
    for (size_t i = 0; i < width; i++) luma[i] = pixels[i];
    return;
  }
  for (size_t i = 0; i < width; i++) {
    const uint8_t* pixel = pixels + 3 * i;
    // Evaluated left to right as (red + green) + blue; another grouping could round to a different
    // last bit.
    luma[i] = tables.red[pixel[0]] + tables.green[pixel[1]] + tables.blue[pixel[2]];
  }
}

// The sum of `count` (at most 16 × 4096) squared byte differences, 16 bytes
// at a time: each 32-bit lane gains at most 4 × 255² = 260100 a step, and
// 4096 steps of it stay below 2^31.
uint64_t squaredErrorBlock(const uint8_t* a, const uint8_t* b, size_t count) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Bytes are widened with zeros to 16 bits before subtracting, so a difference from -255 to 255
    // keeps its sign instead of wrapping.
    const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    // madd squares the 16-bit differences and adds neighbours into one 32-bit lane: differences 3
    // and -4 give 9 + 16 = 25.
    sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
  }
  // The four lanes are below 2^31, so adding them as 64-bit halves is exact.
  const __m128i wide =
      _mm_add_epi64(_mm_unpacklo_epi32(sums, zero), _mm_unpackhi_epi32(sums, zero));
  uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), wide);
  // The scalar loop takes the last count % 16 bytes: for a count of 20, i is 16 and four bytes
  // remain. A count below 16 goes there entirely.
  return lanes[0] + lanes[1] + squaredError(a + i, b + i, count - i);
}

}  // namespace

double windowRowSse2(const WindowPass& pass) { return windowRowLanes<Sse2Lanes>(pass); }

void fillLumaTablesSse2(LumaTables* tables) {
  for (int value = 0; value < 256; value++) {
    tables->red[value] = 0.299 * value;
    tables->green[value] = 0.587 * value;
    tables->blue[value] = 0.114 * value;
  }
}

// The tables pointer is dereferenced for gray rows too, so it must not be null; for RGB the tables
// must already be filled.
void storeRowSse2(const ImageRows& rows, double* planes) {
  lumaRowFromTables(rows.source, rows.channels, rows.width, *rows.tables, planes);
  lumaRowFromTables(rows.decoded, rows.channels, rows.width, *rows.tables, planes + rows.stride);
}

uint64_t squaredErrorSse2(const uint8_t* a, const uint8_t* b, size_t count) {
  constexpr size_t block = 16 * 4096;
  uint64_t sum = 0;
  // Splitting keeps each call within the block's 32-bit lane limit, while the total grows in 64
  // bits. A count of 70000 runs as 65536 and then 4464; a count of 0 returns 0.
  for (size_t done = 0; done < count; done += block)
    sum += squaredErrorBlock(a + done, b + done, count - done < block ? count - done : block);
  return sum;
}
