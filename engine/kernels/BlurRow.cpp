#include "engine/kernels/BlurRow.h"

#include <emmintrin.h>

namespace {

// floor(x / 14) for every x up to 14 × 255 = 3570 as (x × 4682) >> 16: the
// multiplier exceeds 65536 / 14 by less than 0.86, so the quotient gains at most
// 3570 × 0.86 / 65536 < 0.05, less than the 1/14 that separates any x / 14 from
// the next integer.
constexpr int reciprocalOf14 = 4682;

// Sixteen bytes from `bytes`, their low or high eight as 16-bit words.
__attribute__((target("sse2"))) __m128i wordsAt(const uint8_t* bytes, bool high) {
  const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i zero = _mm_setzero_si128();
  return high ? _mm_unpackhi_epi8(loaded, zero) : _mm_unpacklo_epi8(loaded, zero);
}

// Eight blurred bytes, from byte i on, as 16-bit words.
__attribute__((target("sse2"))) __m128i blurredWords(const BlurRows& rows, size_t i, bool high) {
  const __m128i diagonals = _mm_add_epi16(
      _mm_add_epi16(wordsAt(rows.above + i - 3, high), wordsAt(rows.above + i + 3, high)),
      _mm_add_epi16(wordsAt(rows.below + i - 3, high), wordsAt(rows.below + i + 3, high)));
  const __m128i direct = _mm_add_epi16(
      _mm_add_epi16(_mm_add_epi16(wordsAt(rows.above + i, high), wordsAt(rows.below + i, high)),
                    _mm_add_epi16(wordsAt(rows.at + i - 3, high), wordsAt(rows.at + i + 3, high))),
      wordsAt(rows.at + i, high));
  const __m128i sum = _mm_add_epi16(diagonals, _mm_add_epi16(direct, direct));
  return _mm_mulhi_epu16(sum, _mm_set1_epi16(reciprocalOf14));
}

}  // namespace

void blurInteriorPortable(const BlurRows& rows, size_t firstByte, size_t endByte) {
  const uint8_t* above = rows.above;
  const uint8_t* at = rows.at;
  const uint8_t* below = rows.below;
  for (size_t i = firstByte; i < endByte; i++) {
    const unsigned diagonals = above[i - 3] + above[i + 3] + below[i - 3] + below[i + 3];
    const unsigned direct = above[i] + below[i] + at[i - 3] + at[i] + at[i + 3];
    rows.target[i] = static_cast<uint8_t>((diagonals + 2 * direct) / 14);
  }
}

__attribute__((target("sse2"))) void blurInteriorSse2(const BlurRows& rows, size_t firstByte,
                                                      size_t endByte) {
  size_t i = firstByte;
  // Sixteen bytes at a time while the loads 3 bytes beyond them stay inside
  // the row.
  for (; i + 16 <= endByte; i += 16) {
    const __m128i bytes =
        _mm_packus_epi16(blurredWords(rows, i, false), blurredWords(rows, i, true));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.target + i), bytes);
  }
  blurInteriorPortable(rows, i, endByte);
}
