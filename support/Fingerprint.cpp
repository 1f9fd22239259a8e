#include "support/Fingerprint.h"

#include <string.h>

namespace {

// One 64-bit step of a multiply-and-rotate mix: every input bit reaches every
// output bit within two steps. For a given word it is a bijection of the
// hash, so a difference never vanishes in later steps.
uint64_t mixed(uint64_t hash, uint64_t word) {
  hash ^= word * 0x9E3779B97F4A7C15ull;
  hash = (hash << 31) | (hash >> 33);
  return hash * 0xBF58476D1CE4E5B9ull;
}

// The same step for two words at once, each multiplied apart from the hash,
// so that a 32-bit processor's chain of dependent multiplies is one step per
// 16 bytes rather than per 8: a changed word still changes what enters the
// step, as multiplying by an odd number loses nothing.
uint64_t mixedPair(uint64_t hash, uint64_t first, uint64_t second) {
  const uint64_t spread = second * 0xC2B2AE3D27D4EB4Full;
  hash ^= first * 0x9E3779B97F4A7C15ull ^ ((spread << 29) | (spread >> 35));
  hash = (hash << 31) | (hash >> 33);
  return hash * 0xBF58476D1CE4E5B9ull;
}

uint64_t wordAt(const uint8_t* bytes) {
  uint64_t word;
  memcpy(&word, bytes, 8);
  return word;
}

}  // namespace

void Fingerprint::addWord(uint64_t word) { hash_ = mixed(hash_, word); }

void Fingerprint::add(const uint8_t* bytes, size_t count) {
  if (partialBytes_ != 0) {
    const size_t taken = count < 16 - partialBytes_ ? count : 16 - partialBytes_;
    memcpy(partial_ + partialBytes_, bytes, taken);
    partialBytes_ += unsigned(taken);
    bytes += taken;
    count -= taken;
    if (partialBytes_ < 16) return;
    hash_ = mixedPair(hash_, wordAt(partial_), wordAt(partial_ + 8));
    partialBytes_ = 0;
  }
  uint64_t hash = hash_;
  for (; count >= 16; bytes += 16, count -= 16)
    hash = mixedPair(hash, wordAt(bytes), wordAt(bytes + 8));
  hash_ = hash;
  memcpy(partial_, bytes, count);
  partialBytes_ = unsigned(count);
}

void Fingerprint::addGrayAsRgb(const uint8_t* samples, size_t count) {
  // In runs of sixteen samples: three whole pairs of words of the RGB row.
  uint8_t rgb[48];
  while (count != 0) {
    const size_t run = count < 16 ? count : 16;
    for (size_t i = 0; i < run; i++) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = samples[i];
    add(rgb, 3 * run);
    samples += run;
    count -= run;
  }
}

void Fingerprint::endPiece() {
  const uint8_t* rest = partial_;
  unsigned restBytes = partialBytes_;
  if (restBytes >= 8) {
    hash_ = mixed(hash_, wordAt(rest));
    rest += 8;
    restBytes -= 8;
  }
  uint64_t tail = 0;
  memcpy(&tail, rest, restBytes);
  hash_ = mixed(hash_, tail ^ (uint64_t(partialBytes_) << 56));
  partialBytes_ = 0;
}

Fingerprint imagePrintStart(uint32_t width, uint32_t height, bool withMask) {
  Fingerprint print(uint64_t(width) << 32 | height);
  print.addWord(withMask ? 1 : 0);
  return print;
}
