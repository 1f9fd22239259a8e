/*
 * Builds the fingerprints and comparisons that decide whether a kept stream still matches an
 * image, its metadata and its settings.
 */
#include "engine/job/FinishedStream.h"

#include <string.h>

RowFingerprint::RowFingerprint(uint32_t width, uint32_t height)
    : print_(imagePrintStart(width, height, false)), rowBytes_(size_t(width) * 3) {}

void RowFingerprint::add(const uint8_t* row) {
  // The same add and endPiece sequence as in imageFingerprint, which is what makes the two values
  // equal.
  print_.add(row, rowBytes_);
  print_.endPiece();
}

uint64_t imageFingerprint(const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t height,
                          const uint8_t* mask, int32_t maskRowBytes) {
  Fingerprint print = imagePrintStart(width, height, mask != nullptr);
  for (uint32_t y = 0; y < height && pixels; y++) {
    // Only width * 3 bytes of a row count, so padding between rows cannot change the print.
    print.add(pixels + size_t(y) * size_t(rowBytes), size_t(width) * 3);
    print.endPiece();
  }
  for (uint32_t y = 0; y < height && mask; y++) {
    print.add(mask + size_t(y) * size_t(maskRowBytes), width);
    print.endPiece();
  }
  return print.value();
}

uint64_t metadataFingerprint(const MetadataToWrite& metadata) {
  // With flags of 0 or 1, descriptive blocks alone give 2, the profile alone 1 and both 3.
  const uint64_t choice =
      uint64_t(metadata.choice.keepDescriptive) << 1 | uint64_t(metadata.choice.keepProfile);
  // The fields share one word without overlapping: unit 1 at 300 x 300 gives 2^32 + 300 * 65536 +
  // 300.
  const uint64_t density = uint64_t(metadata.density.unit) << 32 |
                           uint64_t(metadata.density.x) << 16 | metadata.density.y;
  Fingerprint print(uint64_t(metadata.recordBytes));
  print.addWord(choice);
  print.addWord(density);
  if (metadata.record) {
    print.add(metadata.record, metadata.recordBytes);
    print.endPiece();
  }
  return print.value();
}

bool sameSettings(const CompressionSettings& a, const CompressionSettings& b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

bool sameChoice(const MetadataChoice& a, const MetadataChoice& b) {
  return a.keepDescriptive == b.keepDescriptive && a.keepProfile == b.keepProfile;
}
