#include "engine/codec/ExactQuantiser.h"

#include <emmintrin.h>

#include "support/ErrorCodes.h"

namespace {

// The position of the highest set bit, counted from 1 (jcdctmgr.c's flss).
int highestBit(uint32_t value) {
  int bit = 0;
  while (value) bit++, value >>= 1;
  return bit;
}

// compute_reciprocal for a divisor of at least 2, with the library's 16-bit
// DCTELEM: q = ((|x| + c) × f) >> r, the sign restored.
void setDivisor(QuantDivisors& divisors, int i, uint32_t divisor) {
  int r = 16 + highestBit(divisor) - 1;
  uint32_t f = (uint32_t(1) << r) / divisor;
  const uint32_t remainder = (uint32_t(1) << r) % divisor;
  uint32_t c = divisor / 2;
  if (remainder == 0) {
    // A power of two: f would need a 17th bit.
    f >>= 1;
    r--;
  } else if (remainder <= divisor / 2) {
    c++;
  } else {
    f++;
  }
  divisors.reciprocal[i] = uint16_t(f);
  divisors.correction[i] = uint16_t(c);
  divisors.scale[i] = uint16_t(1u << (32 - r));
  divisors.shift[i] = uint8_t(r);
}

}  // namespace

QuantDivisors divisorsOf(const JQUANT_TBL& table) {
  QuantDivisors divisors;
  // The islow DCT leaves its outputs scaled up by 8; the library folds that
  // into the divisor. A table value is at least 1, so a divisor at least 8.
  for (int i = 0; i < DCTSIZE2; i++) setDivisor(divisors, i, uint32_t(table.quantval[i]) << 3);
  return divisors;
}

QuantDivisors divisorsOfComponent(j_compress_ptr cinfo, int component) {
  const int number = cinfo->comp_info[component].quant_tbl_no;
  if (number < 0 || number >= NUM_QUANT_TBLS || !cinfo->quant_tbl_ptrs[number]) throw errGeneric;
  return divisorsOf(*cinfo->quant_tbl_ptrs[number]);
}

void quantiseBlockPortable(const JCOEF* unquantised, const QuantDivisors& divisors, JCOEF* block) {
  for (int i = 0; i < DCTSIZE2; i++) {
    const int value = unquantised[i];
    // The sum stays below 2^16 and the product below 2^32, as in the library.
    const uint32_t magnitude = uint32_t(value < 0 ? -value : value) + divisors.correction[i];
    const uint32_t quotient = (magnitude * divisors.reciprocal[i]) >> divisors.shift[i];
    block[i] = JCOEF(value < 0 ? -int(quotient) : int(quotient));
  }
}

// The library's jquanti-sse2 order of operations: the magnitude, the
// correction added in 16 bits, the high half of the product by the reciprocal,
// the high half of that by the scale, and the sign put back.
__attribute__((target("sse2"))) void quantiseBlockSse2(const JCOEF* unquantised,
                                                       const QuantDivisors& divisors,
                                                       JCOEF* block) {
  for (int i = 0; i < DCTSIZE2; i += 8) {
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(unquantised + i));
    const __m128i sign = _mm_srai_epi16(value, 15);
    __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(value, sign), sign);
    magnitude = _mm_add_epi16(
        magnitude, _mm_load_si128(reinterpret_cast<const __m128i*>(divisors.correction + i)));
    magnitude = _mm_mulhi_epu16(
        magnitude, _mm_load_si128(reinterpret_cast<const __m128i*>(divisors.reciprocal + i)));
    magnitude = _mm_mulhi_epu16(
        magnitude, _mm_load_si128(reinterpret_cast<const __m128i*>(divisors.scale + i)));
    const __m128i quotient = _mm_sub_epi16(_mm_xor_si128(magnitude, sign), sign);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), quotient);
  }
}

void quantiseBlocks(const JBLOCK* unquantised, const QuantDivisors& divisors, JBLOCK* blocks,
                    size_t count, bool sse2) {
  auto* quantise = sse2 ? quantiseBlockSse2 : quantiseBlockPortable;
  for (size_t i = 0; i < count; i++) quantise(unquantised[i], divisors, blocks[i]);
}
