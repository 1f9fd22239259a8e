#include "support/Fingerprint.h"

#include <string.h>

namespace {

// One 64-bit step of a multiply-and-rotate mix: every input bit reaches every
// output bit within two steps.
uint64_t mixed(uint64_t hash, uint64_t word) {
  hash ^= word * 0x9E3779B97F4A7C15ull;
  hash = (hash << 31) | (hash >> 33);
  return hash * 0xBF58476D1CE4E5B9ull;
}

}  // namespace

void Fingerprint::addWord(uint64_t word) { hash_ = mixed(hash_, word); }

void Fingerprint::addByte(uint8_t byte) {
  partial_ |= uint64_t(byte) << (8 * partialBytes_);
  if (++partialBytes_ == 8) {
    hash_ = mixed(hash_, partial_);
    partial_ = 0;
    partialBytes_ = 0;
  }
}

void Fingerprint::add(const uint8_t* bytes, size_t count) {
  while (partialBytes_ != 0 && count != 0) {
    addByte(*bytes++);
    count--;
  }
  // Whole words straight from the bytes: the common case, a piece that
  // arrives in one chunk or in chunks of whole words.
  uint64_t hash = hash_;
  for (; count >= 8; bytes += 8, count -= 8) {
    uint64_t word;
    memcpy(&word, bytes, 8);
    hash = mixed(hash, word);
  }
  hash_ = hash;
  while (count != 0) {
    addByte(*bytes++);
    count--;
  }
}

void Fingerprint::addGrayAsRgb(const uint8_t* samples, size_t count) {
  // In runs of eight samples, whole words of the RGB row when the piece is at
  // a word's start.
  uint8_t rgb[24];
  while (count != 0) {
    const size_t run = count < 8 ? count : 8;
    for (size_t i = 0; i < run; i++) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = samples[i];
    add(rgb, 3 * run);
    samples += run;
    count -= run;
  }
}

void Fingerprint::endPiece() {
  hash_ = mixed(hash_, partial_ ^ (uint64_t(partialBytes_) << 56));
  partial_ = 0;
  partialBytes_ = 0;
}

Fingerprint imagePrintStart(uint32_t width, uint32_t height, bool withMask) {
  Fingerprint print(uint64_t(width) << 32 | height);
  print.addWord(withMask ? 1 : 0);
  return print;
}
