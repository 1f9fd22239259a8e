#include "engine/kernels/BlendRow.h"

#include <emmintrin.h>
#include <string.h>
#include <windows.h>

#include "engine/settings/CompressionSettings.h"

namespace {

constexpr unsigned fullWeight = 25500;  // 100 (smoothing) × 255 (mask)

unsigned weightOf(uint8_t maskByte, unsigned smoothing, uint8_t region) {
  return smoothing * (region == Fore ? maskByte : 255u - maskByte);
}

void blendPixels(const BlendRow& row, uint32_t first, unsigned smoothing, uint8_t region) {
  for (uint32_t x = first; x < row.width; x++) {
    const unsigned weight = weightOf(row.mask[x], smoothing, region);
    const unsigned keep = fullWeight - weight;
    for (size_t i = size_t(x) * 3; i < size_t(x) * 3 + 3; i++) {
      row.target[i] =
          static_cast<uint8_t>((weight * row.blurred[i] + keep * row.source[i]) / fullWeight);
    }
  }
}

// Four pixels' 12 bytes, read and written without touching the bytes after
// them: the last pixels of a buffer are often its last bytes.
__attribute__((target("sse2"))) __m128i loadTwelve(const uint8_t* bytes) {
  uint32_t last;
  memcpy(&last, bytes + 8, 4);
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)),
                            _mm_cvtsi32_si128(int(last)));
}

__attribute__((target("sse2"))) void storeTwelve(uint8_t* bytes, __m128i value) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), value);
  const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(value, 8)));
  memcpy(bytes + 8, &last, 4);
}

// Bytes 0–3, 4–7 or 8–11 of twelve, widened to words, as floats.
__attribute__((target("sse2"))) __m128 floatsOfLow(__m128i words) {
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128()));
}

__attribute__((target("sse2"))) __m128 floatsOfHigh(__m128i words) {
  return _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, _mm_setzero_si128()));
}

// source × 25500 + w × (blurred − source) is the formula's numerator and an
// integer below 2^24, so single precision holds it exactly; the quotient is
// below 256, where a float's spacing (2^-16) is finer than the 1/25500 by
// which a fraction misses the next integer, so a correctly rounded division
// truncates to the same integer as the integer division, in any rounding mode.
__attribute__((target("sse2"))) __m128i blendLane(__m128 source, __m128 blurred, __m128 weight) {
  const __m128 full = _mm_set1_ps(float(fullWeight));
  const __m128 numerator =
      _mm_add_ps(_mm_mul_ps(source, full), _mm_mul_ps(weight, _mm_sub_ps(blurred, source)));
  return _mm_cvttps_epi32(_mm_div_ps(numerator, full));
}

}  // namespace

void blendRowPortable(const BlendRow& row, unsigned smoothing, uint8_t region) {
  blendPixels(row, 0, smoothing, region);
}

__attribute__((target("sse2"))) void blendRowSse2(const BlendRow& row, unsigned smoothing,
                                                  uint8_t region) {
  const uint8_t* __restrict source = row.source;
  const uint8_t* __restrict blurred = row.blurred;
  const uint8_t* __restrict mask = row.mask;
  uint8_t* __restrict target = row.target;
  const uint32_t width = row.width;
  const __m128 strength = _mm_set1_ps(float(smoothing));
  const __m128i zero = _mm_setzero_si128();
  const __m128i inverted = _mm_set1_epi8(char(region == Fore ? 0 : 0xFF));
  uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    uint32_t maskBytes;
    memcpy(&maskBytes, mask + x, 4);
    // 255 − m is m with every bit flipped.
    const __m128i masks = _mm_xor_si128(_mm_cvtsi32_si128(int(maskBytes)), inverted);
    const __m128 weights = _mm_mul_ps(floatsOfLow(_mm_unpacklo_epi8(masks, zero)), strength);
    const size_t at = size_t(x) * 3;
    const __m128i sourceBytes = loadTwelve(source + at);
    const __m128i blurredBytes = loadTwelve(blurred + at);
    const __m128i sourceLow = _mm_unpacklo_epi8(sourceBytes, zero);
    const __m128i blurredLow = _mm_unpacklo_epi8(blurredBytes, zero);
    // Each pixel's weight spread over its three bytes: 0 0 0 1 | 1 1 2 2 | 2 3 3 3.
    const __m128i first = blendLane(floatsOfLow(sourceLow), floatsOfLow(blurredLow),
                                    _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(1, 0, 0, 0)));
    const __m128i second = blendLane(floatsOfHigh(sourceLow), floatsOfHigh(blurredLow),
                                     _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(2, 2, 1, 1)));
    const __m128i third = blendLane(floatsOfLow(_mm_unpackhi_epi8(sourceBytes, zero)),
                                    floatsOfLow(_mm_unpackhi_epi8(blurredBytes, zero)),
                                    _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(3, 3, 3, 2)));
    storeTwelve(target + at,
                _mm_packus_epi16(_mm_packs_epi32(first, second), _mm_packs_epi32(third, zero)));
  }
  blendPixels(row, x, smoothing, region);
}

bool processorHasSse2() { return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE); }
