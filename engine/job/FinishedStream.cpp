#include "engine/job/FinishedStream.h"

#include <string.h>

namespace {

// One 64-bit step of a multiply-and-rotate mix: every input bit reaches every
// output bit within two steps.
uint64_t mixed(uint64_t hash, uint64_t word) {
  hash ^= word * 0x9E3779B97F4A7C15ull;
  hash = (hash << 31) | (hash >> 33);
  return hash * 0xBF58476D1CE4E5B9ull;
}

uint64_t mixedBytes(uint64_t hash, const uint8_t* bytes, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, 8);
    hash = mixed(hash, word);
  }
  uint64_t tail = 0;
  memcpy(&tail, bytes + i, count - i);
  return mixed(hash, tail ^ (uint64_t(count - i) << 56));
}

uint64_t fingerprintStart(uint32_t width, uint32_t height, bool mask) {
  return mixed(uint64_t(width) << 32 | height, mask ? 1 : 0);
}

}  // namespace

RowFingerprint::RowFingerprint(uint32_t width, uint32_t height)
    : hash_(fingerprintStart(width, height, false)), rowBytes_(size_t(width) * 3) {}

void RowFingerprint::add(const uint8_t* row) { hash_ = mixedBytes(hash_, row, rowBytes_); }

uint64_t imageFingerprint(const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t height,
                          const uint8_t* mask, int32_t maskRowBytes) {
  uint64_t hash = fingerprintStart(width, height, mask != nullptr);
  for (uint32_t y = 0; y < height && pixels; y++) {
    hash = mixedBytes(hash, pixels + size_t(y) * size_t(rowBytes), size_t(width) * 3);
  }
  for (uint32_t y = 0; y < height && mask; y++) {
    hash = mixedBytes(hash, mask + size_t(y) * size_t(maskRowBytes), width);
  }
  return hash;
}

uint64_t metadataFingerprint(const MetadataToWrite& metadata) {
  const uint64_t choice =
      uint64_t(metadata.choice.keepDescriptive) << 1 | uint64_t(metadata.choice.keepProfile);
  const uint64_t density = uint64_t(metadata.density.unit) << 32 |
                           uint64_t(metadata.density.x) << 16 | metadata.density.y;
  const uint64_t hash = mixed(mixed(uint64_t(metadata.recordBytes), choice), density);
  return metadata.record ? mixedBytes(hash, metadata.record, metadata.recordBytes) : hash;
}

bool sameSettings(const CompressionSettings& a, const CompressionSettings& b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

bool sameChoice(const MetadataChoice& a, const MetadataChoice& b) {
  return a.keepDescriptive == b.keepDescriptive && a.keepProfile == b.keepProfile;
}
