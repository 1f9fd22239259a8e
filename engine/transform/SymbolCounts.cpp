#include "engine/transform/SymbolCounts.h"

#include <emmintrin.h>
#include <stdint.h>

#include "engine/codec/CodecInternals.h"

namespace {

// The library's range for 8-bit samples: MAX_COEF_BITS, one more for a DC
// difference.
constexpr int mostCoefficientBits = 10;

int sizeCategory(int value) {
  const unsigned magnitude = unsigned(value < 0 ? -value : value);
  return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

bool countDc(const JCOEF* block, int lastDc, TableCounts& dc) {
  const int bits = sizeCategory(block[0] - lastDc);
  if (bits > mostCoefficientBits + 1) return false;
  dc.counts[bits]++;
  return true;
}

// One nonzero AC value `zeros` zeros after the one before it.
bool countAc(int value, int zeros, TableCounts& ac) {
  for (; zeros > 15; zeros -= 16) ac.counts[0xF0]++;
  const int bits = sizeCategory(value);
  if (bits > mostCoefficientBits) return false;
  ac.counts[(zeros << 4) + bits]++;
  return true;
}

// The zigzag position of each natural position: the inverse of
// jpeg_natural_order (jutils.c's jpeg_zigzag_order).
constexpr uint8_t zigzagOfNatural[DCTSIZE2] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

// The nonzero coefficients of a block as a mask, bit n for natural position n.
__attribute__((target("sse2"))) uint64_t nonzeroMask(const JCOEF* block) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int i = 0; i < 4; i++) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
    // Saturating keeps a nonzero value nonzero.
    const __m128i bytes = _mm_packs_epi16(low, high);
    zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)))) << (16 * i);
  }
  return ~zeros;
}

}  // namespace

bool countBlockPortable(const JCOEF* block, int lastDc, TableCounts& dc, TableCounts& ac) {
  if (!countDc(block, lastDc, dc)) return false;
  int zeros = 0;
  for (int k = 1; k < DCTSIZE2; k++) {
    const int value = block[jpeg_natural_order[k]];
    if (value == 0) {
      zeros++;
      continue;
    }
    if (!countAc(value, zeros, ac)) return false;
    zeros = 0;
  }
  if (zeros > 0) ac.counts[0]++;
  return true;
}

bool countBlockSse2(const JCOEF* block, int lastDc, TableCounts& dc, TableCounts& ac) {
  if (!countDc(block, lastDc, dc)) return false;
  uint64_t natural = nonzeroMask(block) & ~uint64_t(1);
  uint64_t ordered = 0;
  for (; natural; natural &= natural - 1)
    ordered |= uint64_t(1) << zigzagOfNatural[__builtin_ctzll(natural)];
  int previous = 0;
  for (; ordered; ordered &= ordered - 1) {
    const int k = __builtin_ctzll(ordered);
    if (!countAc(block[jpeg_natural_order[k]], k - previous - 1, ac)) return false;
    previous = k;
  }
  if (previous < DCTSIZE2 - 1) ac.counts[0]++;
  return true;
}
