// Reading the metadata record that a host keeps in FormatRecord::metadata (the
// layout is written down there, in api/HostApi.h), shared by the module and
// our host so that both walk it alike. Header-only, free of Win32 and module
// knowledge; nothing here allocates. Every read stays inside the bytes the
// caller says it has.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

enum MetadataKind : uint8_t {
  MetadataExif = 1,
  MetadataXmp = 2,
  MetadataXmpExtension = 3,
  MetadataIcc = 4,
  MetadataIptc = 5,
  MetadataComment = 6,
  MetadataDropped = 128,
};

// Why a block was dropped (the third byte of a MetadataDropped payload).
enum MetadataDropReason : uint8_t {
  DropUnrecognised = 1,
  DropMissingChunk = 2,
  DropRepeatedChunk = 3,
  DropOverrun = 4,
  DropNotKept = 5,  // a kind the module does not keep (MPF, FlashPix)
  // Marker 0: the host gave no handle for all of the file's metadata; any
  // other: the block lies past the most metadata a file may keep.
  DropNoRoom = 6,
  DropDisagrees = 7,   // its parts or its header disagree about its size
  DropOverlap = 8,     // extended XMP whose chunks overlap
  DropNoMainXmp = 9,   // extended XMP in a file without a main XMP packet
  DropWrongGuid = 10,  // extended XMP that the main packet does not name
  // Not dropped but cut: a profile holding bytes past the size its header
  // states is kept without them; the entry counts the bytes cut off.
  DropTrailingBytes = 11,
};

constexpr char metadataRecordTag[4] = {'K', 'M', 'D', '1'};
constexpr size_t metadataHeaderBytes = 12;
constexpr size_t metadataEntryHeaderBytes = 8;
constexpr size_t metadataDroppedPayloadBytes = 8;
// With the count of like blocks the entry stands for (a payload of 8 bytes
// stands for one).
constexpr size_t metadataDroppedCountedBytes = 12;

inline uint32_t metadataLe32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

inline void putMetadataLe32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[i] = uint8_t(value >> (8 * i));
}

struct MetadataEntry {
  uint8_t kind = 0;
  const uint8_t* payload = nullptr;
  uint32_t length = 0;
};

// The fields of a MetadataDropped entry.
struct DroppedMetadata {
  uint8_t marker = 0;
  uint8_t claimedKind = 0;
  uint8_t reason = 0;
  uint32_t bytes = 0;  // all the blocks' bytes together
  uint32_t count = 1;  // blocks of this marker, kind and reason
};

inline bool readDroppedMetadata(const MetadataEntry& entry, DroppedMetadata* dropped) {
  if (entry.kind != MetadataDropped || entry.length < metadataDroppedPayloadBytes) return false;
  dropped->marker = entry.payload[0];
  dropped->claimedKind = entry.payload[1];
  dropped->reason = entry.payload[2];
  dropped->bytes = metadataLe32(entry.payload + 4);
  dropped->count = 1;
  if (entry.length >= metadataDroppedCountedBytes && metadataLe32(entry.payload + 8) > 1)
    dropped->count = metadataLe32(entry.payload + 8);
  return true;
}

// The total a record's header states, or 0 when `bytes` (of which `available`
// may be read) holds no record header.
inline uint32_t metadataRecordTotal(const uint8_t* bytes, size_t available) {
  if (!bytes || available < metadataHeaderBytes) return 0;
  if (memcmp(bytes, metadataRecordTag, sizeof metadataRecordTag) != 0) return 0;
  const uint32_t total = metadataLe32(bytes + 4);
  return total >= metadataHeaderBytes && total <= available ? total : 0;
}

// Walks the entries in order. A record whose header is wrong has no entries;
// the walk stops at the first entry that would reach past the record.
class MetadataReader {
 public:
  MetadataReader(const uint8_t* bytes, size_t available)
      : bytes_(bytes), total_(metadataRecordTotal(bytes, available)) {
    if (total_ != 0) {
      remaining_ = metadataLe32(bytes + 8);
      at_ = metadataHeaderBytes;
    }
  }

  bool valid() const { return total_ != 0; }

  bool next(MetadataEntry* entry) {
    if (remaining_ == 0 || total_ - at_ < metadataEntryHeaderBytes) return false;
    const uint32_t length = metadataLe32(bytes_ + at_ + 4);
    if (length > total_ - at_ - metadataEntryHeaderBytes) return false;
    entry->kind = bytes_[at_];
    entry->payload = bytes_ + at_ + metadataEntryHeaderBytes;
    entry->length = length;
    at_ += metadataEntryHeaderBytes + length;
    remaining_--;
    return true;
  }

 private:
  const uint8_t* bytes_;
  uint32_t total_;
  uint32_t remaining_ = 0;
  uint32_t at_ = 0;
};
