/*
 * Decides from a few header fields whether a block's own sizes and offsets stay inside the bytes
 * at hand. A wrong signature mostly answers DropUnrecognised, a size or offset that leads outside
 * DropOverrun. Lengths are compared before the bytes they cover are read, and sums of stated
 * numbers are made in 64 bits or replaced by a comparison with what is left, so that a huge stated
 * value cannot wrap into a small one. The two ICC functions go in order: iccStatedBytes relies on
 * the length that checkIccProfile has established.
 */
#include "engine/metadata/MetadataChecks.h"

#include <string.h>

#include "api/MetadataRecord.h"

// Spelled out by character because a string literal would add a third zero and not fit in 6 bytes.
const char exifIdentifier[6] = {'E', 'x', 'i', 'f', 0, 0};
const char xmpIdentifier[29] = "http://ns.adobe.com/xap/1.0/";
const char xmpExtensionIdentifier[35] = "http://ns.adobe.com/xmp/extension/";
const char iptcIdentifier[14] = "Photoshop 3.0";
const char iccIdentifier[12] = "ICC_PROFILE";

namespace {

// Each byte is widened before its shift: as an int, a first byte of 0x80 or more would not fit
// when shifted by 24.
uint32_t bigEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
         uint32_t(bytes[3]);
}

uint16_t bigEndian16(const uint8_t* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }

// TIFF numbers in the byte order its header names.
struct TiffOrder {
  bool little;
  uint32_t u16(const uint8_t* bytes) const {
    return little ? uint32_t(bytes[0] | bytes[1] << 8) : bigEndian16(bytes);
  }
  uint32_t u32(const uint8_t* bytes) const {
    return little ? metadataLe32(bytes) : bigEndian32(bytes);
  }
};

// An extended XMP chunk's header: the identifier, a 32-character GUID, the
// full length and this chunk's offset, both big-endian.
constexpr size_t xmpExtensionHeaderBytes = sizeof xmpExtensionIdentifier + 32 + 8;
// A Photoshop resource: "8BIM", a 2-byte id, a Pascal name padded to an even
// length, a 4-byte size and the data, padded to an even length.
constexpr size_t resourceSignatureBytes = 4;
constexpr size_t iccHeaderBytes = 128;

// An empty range counts as zero, so resources that end exactly at the block's end pass checkIptc.
bool allZero(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (bytes[i] != 0) return false;
  return true;
}

}  // namespace

// The length is tested first so that memcmp stays inside a short payload.
bool startsWith(const uint8_t* bytes, size_t length, const char* identifier, size_t size) {
  return length >= size && memcmp(bytes, identifier, size) == 0;
}

uint8_t checkExif(const uint8_t* payload, size_t length) {
  const size_t start = sizeof exifIdentifier;
  if (length < start + 8) return DropOverrun;
  const uint8_t* tiff = payload + start;
  const size_t tiffLength = length - start;
  if (!(tiff[0] == tiff[1] && (tiff[0] == 'I' || tiff[0] == 'M'))) return DropUnrecognised;
  const TiffOrder order{tiff[0] == 'I'};
  if (order.u16(tiff + 2) != 42) return DropUnrecognised;
  const uint32_t directory = order.u32(tiff + 4);
  // tiffLength is at least 8 here, so the subtraction cannot wrap; the limit leaves room for the
  // 2-byte entry count read next.
  if (directory < 8 || directory > tiffLength - 2) return DropOverrun;
  // A directory at 8 with 3 entries of 12 bytes ends at 8 + 2 + 36 = 46.
  const uint64_t entriesEnd = uint64_t(directory) + 2 + 12 * uint64_t(order.u16(tiff + directory));
  return entriesEnd <= tiffLength ? 0 : DropOverrun;
}

uint8_t checkXmpExtension(const uint8_t* payload, size_t length) {
  if (length < xmpExtensionHeaderBytes) return DropOverrun;
  const uint32_t fullLength = bigEndian32(payload + xmpExtensionHeaderBytes - 8);
  const uint32_t offset = bigEndian32(payload + xmpExtensionHeaderBytes - 4);
  // The header takes 75 bytes, so a payload of 1075 at offset 1000 ends at 2000 and needs a full
  // length of at least 2000.
  const uint64_t end = uint64_t(offset) + (length - xmpExtensionHeaderBytes);
  return end <= fullLength ? 0 : DropOverrun;
}

uint8_t checkIptc(const uint8_t* payload, size_t length) {
  size_t at = sizeof iptcIdentifier;
  if (length < at) return DropOverrun;
  while (length - at >= resourceSignatureBytes) {
    if (memcmp(payload + at, "8BIM", resourceSignatureBytes) != 0)
      return allZero(payload + at, length - at) ? 0 : DropUnrecognised;
    at += resourceSignatureBytes + 2;
    // The step above may pass the end by up to two bytes; without this test length - at would wrap
    // below.
    if (at >= length) return DropOverrun;
    // The length byte and the name, rounded up to even: an empty name takes 2 bytes, one of 3
    // letters 4, one of 4 letters 6.
    const size_t nameBytes = (size_t(payload[at]) + 2) & ~size_t(1);
    if (nameBytes + 4 > length - at) return DropOverrun;
    at += nameBytes;
    const uint32_t dataBytes = bigEndian32(payload + at);
    at += 4;
    if (dataBytes > length - at) return DropOverrun;
    at += dataBytes;
    // Data of odd length is padded to even, except perhaps at the very end.
    if ((dataBytes & 1) && at < length) at++;
  }
  // Fewer than four bytes are left, too few for a signature: only zero padding is accepted.
  return allZero(payload + at, length - at) ? 0 : DropOverrun;
}

size_t iccStatedBytes(const uint8_t* profile, size_t length) {
  const uint32_t stated = bigEndian32(profile);
  // A profile of exactly the stated size is kept without a look at its tags.
  if (stated == length) return length;
  if (stated > length || stated < iccHeaderBytes + 4) return 0;
  const uint32_t tags = bigEndian32(profile + iccHeaderBytes);
  // Tag entries take 12 bytes each after the 128-byte header and the 4-byte count: a stated size
  // of 156 has room for (156 - 132) / 12 = 2.
  if (tags > (stated - iccHeaderBytes - 4) / 12) return 0;
  for (uint32_t i = 0; i < tags; i++) {
    const uint8_t* entry = profile + iccHeaderBytes + 4 + 12 * size_t(i);
    if (uint64_t(bigEndian32(entry + 4)) + bigEndian32(entry + 8) > stated) return 0;
  }
  return stated;
}

uint8_t checkIccProfile(const uint8_t* profile, size_t length) {
  if (length < iccHeaderBytes) return DropOverrun;
  if (memcmp(profile + 36, "acsp", 4) != 0) return DropUnrecognised;
  const uint32_t declared = bigEndian32(profile);
  if (declared < iccHeaderBytes) return DropUnrecognised;
  return declared <= length ? 0 : DropOverrun;
}
