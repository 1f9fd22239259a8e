/*
 * Decides whether a JPEG's extended XMP chunks enter the metadata record. Chunks are first split
 * by whether they carry the GUID named in the main packet, and the rest are recorded as dropped.
 * The claimed ones must agree on one full length and cover it without gap or overlap. They are
 * then kept or dropped as a group, so the record never holds part of an extension.
 */
#include "engine/metadata/ExtendedXmp.h"

#include <string.h>

#include <algorithm>

#include "api/MetadataRecord.h"
#include "engine/metadata/MetadataChecks.h"

namespace {

constexpr int app1 = JPEG_APP0 + 1;
constexpr size_t guidBytes = 32;
constexpr size_t guidAt = sizeof xmpExtensionIdentifier;
// The last 8 bytes are two big-endian 32-bit numbers: the full length, then this piece's offset.
constexpr size_t headerBytes = guidAt + guidBytes + 8;

uint32_t bigEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
         uint32_t(bytes[3]);
}

// The GUID the main packet names, as an attribute (HasExtendedXMP="...") or
// an element (<xmpNote:HasExtendedXMP>...</...>); null when it names none.
const uint8_t* namedGuid(const uint8_t* xmp, size_t length) {
  static const char property[] = "HasExtendedXMP";
  const size_t propertyBytes = sizeof property - 1;
  // The bound leaves room for two characters after the name and a whole GUID. Adding on the left
  // makes a short packet end the loop at once, where subtracting from length would wrap.
  for (size_t at = 0; at + propertyBytes + 2 + guidBytes <= length; at++) {
    if (memcmp(xmp + at, property, propertyBytes) != 0) continue;
    size_t value = at + propertyBytes;
    if (xmp[value] == '=' && (xmp[value + 1] == '"' || xmp[value + 1] == '\'')) {
      value += 2;
    } else if (xmp[value] == '>') {
      value += 1;
    } else {
      continue;
    }
    if (value + guidBytes <= length) return xmp + value;
  }
  return nullptr;
}

struct Piece {
  uint32_t offset;
  uint32_t bytes;
};

// 0 when the pieces of one full length cover it once, in any order.
uint8_t coverageFault(std::vector<Piece> pieces, uint32_t fullLength) {
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
  // Counts in 64 bits so that 32-bit sizes can't wrap the sum. Pieces of 100 bytes at 0 and 50 at
  // 100 cover 150; a second offset of 90 would be an overlap, 120 a gap.
  uint64_t covered = 0;
  for (const Piece& piece : pieces) {
    if (piece.offset < covered) return DropOverlap;
    if (piece.offset > covered) return DropMissingChunk;
    covered += piece.bytes;
  }
  return covered == fullLength ? 0 : DropMissingChunk;
}

// Writes one dropped entry for the whole group, with its lengths summed; an empty group leaves no
// entry.
void dropAll(const std::vector<const XmpExtensionChunk*>& chunks, uint8_t reason,
             MetadataRecordBuilder& record) {
  if (chunks.empty()) return;
  size_t bytes = 0;
  for (const XmpExtensionChunk* chunk : chunks) bytes += chunk->length;
  record.appendDropped(app1, MetadataXmpExtension, reason, bytes);
}

}  // namespace

void collectExtendedXmp(const uint8_t* mainXmp, size_t mainXmpLength,
                        const std::vector<XmpExtensionChunk>& chunks,
                        MetadataRecordBuilder& record) {
  if (chunks.empty()) return;
  std::vector<const XmpExtensionChunk*> claimed, others;
  const uint8_t* guid = mainXmp ? namedGuid(mainXmp, mainXmpLength) : nullptr;
  for (const XmpExtensionChunk& chunk : chunks) {
    // With no GUID to match, every chunk lands in others.
    const bool ours = guid && memcmp(chunk.payload + guidAt, guid, guidBytes) == 0;
    (ours ? claimed : others).push_back(&chunk);
  }
  dropAll(others, mainXmp ? DropWrongGuid : DropNoMainXmp, record);
  if (claimed.empty()) return;
  const uint32_t fullLength = bigEndian32(claimed[0]->payload + headerBytes - 8);
  std::vector<Piece> pieces;
  uint8_t fault = 0;
  for (const XmpExtensionChunk* chunk : claimed) {
    if (bigEndian32(chunk->payload + headerBytes - 8) != fullLength) fault = DropDisagrees;
    // Each chunk must be at least headerBytes long, or this subtraction wraps.
    pieces.push_back(
        {bigEndian32(chunk->payload + headerBytes - 4), uint32_t(chunk->length - headerBytes)});
  }
  if (!fault) fault = coverageFault(pieces, fullLength);
  if (fault) {
    dropAll(claimed, fault, record);
    return;
  }
  // Chunks go in whole, headers included, in the order they were passed; only the copied pieces
  // were sorted.
  for (const XmpExtensionChunk* chunk : claimed)
    record.append(MetadataXmpExtension, chunk->payload, chunk->length);
}
