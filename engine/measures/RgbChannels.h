// Eight RGB pixels' bytes split by channel with byte shuffles (SSSE3), for
// the builds that convert the luma rows eight pixels at a time.
#pragma once

#include <immintrin.h>
#include <stdint.h>

namespace {

// Each channel's eight bytes, in the low half of its register.
struct EightPixels {
  __m128i red, green, blue;
};

// `low` holds bytes 0 to 15 of the 24, `high` bytes 8 to 23, so that neither
// load reads past the eighth pixel; each mask picks its bytes (a set top bit
// gives 0) and the two halves are joined.
inline __m128i channelOf(__m128i low, __m128i high, __m128i fromLow, __m128i fromHigh) {
  return _mm_or_si128(_mm_shuffle_epi8(low, fromLow), _mm_shuffle_epi8(high, fromHigh));
}

inline EightPixels channelsOfEight(const uint8_t* pixels) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 8));
  EightPixels eight;
  eight.red = channelOf(
      low, high, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1));
  eight.green = channelOf(
      low, high, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1));
  eight.blue = channelOf(
      low, high, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1));
  return eight;
}

}  // namespace
