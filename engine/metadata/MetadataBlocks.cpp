/*
 * Walks the codec's saved marker list and turns what it finds into entries of one growing record.
 * Sorting gives a marker a kind and a fault: a fault leads to a dropped entry, no fault to a copy
 * of the payload. Extended XMP and the ICC profile can span several markers, so they are settled
 * after the walk and their entries come last. The builder rewrites the size and count in the
 * record's header with every new entry, so the bytes form a complete record after each append.
 */
#include "engine/metadata/MetadataBlocks.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "api/MetadataRecord.h"
#include "engine/metadata/ExtendedXmp.h"
#include "engine/metadata/IccChunks.h"
#include "engine/metadata/MetadataChecks.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int app1 = JPEG_APP0 + 1;
constexpr int app13 = JPEG_APP0 + 13;

// What an APP1 marker holds, and whether it is whole: EXIF and XMP share the
// marker and are told apart by their identifiers.
struct Sorted {
  // 0 when no identifier matched; the dropped entry then claims no kind.
  uint8_t kind;
  // 0 keeps the block; anything else is the reason to drop it.
  uint8_t fault;
};

Sorted sortApp1(const uint8_t* data, size_t length) {
  if (startsWith(data, length, exifIdentifier, sizeof exifIdentifier))
    return {MetadataExif, checkExif(data, length)};
  // The packet's text is not looked into: the identifier alone decides.
  if (startsWith(data, length, xmpIdentifier, sizeof xmpIdentifier)) return {MetadataXmp, 0};
  if (startsWith(data, length, xmpExtensionIdentifier, sizeof xmpExtensionIdentifier))
    return {MetadataXmpExtension, checkXmpExtension(data, length)};
  return {0, DropUnrecognised};
}

Sorted sortMarker(const jpeg_marker_struct& marker) {
  switch (marker.marker) {
    case app1: return sortApp1(marker.data, marker.data_length);
    case app13:
      if (!startsWith(marker.data, marker.data_length, iptcIdentifier, sizeof iptcIdentifier))
        return {0, DropUnrecognised};
      return {MetadataIptc, checkIptc(marker.data, marker.data_length)};
    case JPEG_COM: return {MetadataComment, 0};
    default: return {0, DropUnrecognised};
  }
}

}  // namespace

MetadataRecordBuilder::MetadataRecordBuilder() {
  reserve(metadataHeaderBytes);
  memcpy(bytes_, metadataRecordTag, sizeof metadataRecordTag);
  size_ = metadataHeaderBytes;
  putMetadataLe32(bytes_ + 4, uint32_t(size_));
  putMetadataLe32(bytes_ + 8, 0);
}

MetadataRecordBuilder::~MetadataRecordBuilder() { free(bytes_); }

uint8_t* MetadataRecordBuilder::release() {
  uint8_t* kept = bytes_;
  // The destructor then frees null, which does nothing, so the block keeps a single owner.
  bytes_ = nullptr;
  size_ = capacity_ = lastEntry_ = 0;
  count_ = 0;
  return kept;
}

void MetadataRecordBuilder::reserve(size_t more) {
  // size_ stays within UINT32_MAX, so this subtraction cannot wrap, as size_ + more could where
  // size_t has 32 bits.
  if (more > UINT32_MAX - size_) throw errNoMemory;
  if (size_ + more <= capacity_) return;
  // Doubles until the bytes fit: 256 held and 600 needed gives 1024. Near the top it stops at
  // UINT32_MAX, which the check above makes enough.
  size_t capacity = capacity_ ? capacity_ : 256;
  while (capacity < size_ + more) capacity = capacity > UINT32_MAX / 2 ? UINT32_MAX : capacity * 2;
  // A failed realloc leaves the old block alive, so bytes_ changes only on success and the
  // destructor can still free it.
  auto* grown = static_cast<uint8_t*>(realloc(bytes_, capacity));
  if (!grown) throw errNoMemory;
  bytes_ = grown;
  capacity_ = capacity;
}

uint8_t* MetadataRecordBuilder::appendEntry(uint8_t kind, size_t length) {
  if (length > UINT32_MAX - metadataEntryHeaderBytes) throw errNoMemory;
  reserve(metadataEntryHeaderBytes + length);
  // Taken after reserve, which may move the block; lastEntry_ is an offset for the same reason.
  uint8_t* entry = bytes_ + size_;
  lastEntry_ = size_;
  memset(entry, 0, metadataEntryHeaderBytes);
  entry[0] = kind;
  putMetadataLe32(entry + 4, uint32_t(length));
  size_ += metadataEntryHeaderBytes + length;
  count_++;
  putMetadataLe32(bytes_ + 4, uint32_t(size_));
  putMetadataLe32(bytes_ + 8, count_);
  return entry + metadataEntryHeaderBytes;
}

void MetadataRecordBuilder::append(uint8_t kind, const uint8_t* payload, size_t length) {
  uint8_t* place = appendEntry(kind, length);
  if (length) memcpy(place, payload, length);
}

void MetadataRecordBuilder::appendDropped(uint8_t marker, uint8_t claimedKind, uint8_t reason,
                                          size_t bytes) {
  const uint32_t held = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
  // The record's header sits at offset 0, so 0 can mean no entry yet. Only the last entry is
  // compared: a kept block between two like drops gives two dropped entries.
  if (lastEntry_ != 0) {
    uint8_t* last = bytes_ + lastEntry_;
    uint8_t* payload = last + metadataEntryHeaderBytes;
    const uint32_t count = metadataLe32(payload + 8);
    if (last[0] == MetadataDropped && payload[0] == marker && payload[1] == claimedKind &&
        payload[2] == reason && count < UINT32_MAX) {
      const uint32_t before = metadataLe32(payload + 4);
      // Like drops add up: three of 100 bytes make 300 with a count of 3. The sum stops at
      // UINT32_MAX instead of wrapping.
      putMetadataLe32(payload + 4, held > UINT32_MAX - before ? UINT32_MAX : before + held);
      putMetadataLe32(payload + 8, count + 1);
      return;
    }
  }
  uint8_t* place = appendEntry(MetadataDropped, metadataDroppedCountedBytes);
  place[0] = marker;
  place[1] = claimedKind;
  place[2] = reason;
  place[3] = 0;
  putMetadataLe32(place + 4, held);
  putMetadataLe32(place + 8, 1);
}

void collectMetadata(j_decompress_ptr codec, MetadataRecordBuilder& record) {
  const jpeg_marker_struct* mainXmp = nullptr;
  std::vector<XmpExtensionChunk> extendedXmp;
  for (jpeg_saved_marker_ptr marker = codec->marker_list; marker; marker = marker->next) {
    // collectIccProfile walks the list itself for APP2, so an entry made here would be a second
    // one.
    if (marker->marker == JPEG_APP0 + 2) continue;
    // Sorted even when the marker was cut short, so that its dropped entry still names the kind;
    // DropNoRoom then replaces any fault the cut itself caused.
    Sorted sorted = sortMarker(*marker);
    // A marker past the file's budget for metadata.
    if (marker->original_length > marker->data_length) sorted = {sorted.kind, DropNoRoom};
    if (sorted.fault) {
      record.appendDropped(uint8_t(marker->marker), sorted.kind, sorted.fault,
                           marker->original_length);
    } else if (sorted.kind == MetadataXmpExtension) {
      // Kept or dropped with the rest of its part, below.
      extendedXmp.push_back({marker->data, marker->data_length});
    } else {
      // The first XMP packet without a fault counts as the main one. The pointer leads into the
      // codec's marker list, as the chunks' do, so both must be used while that list lives.
      if (sorted.kind == MetadataXmp && !mainXmp) mainXmp = marker;
      record.append(sorted.kind, marker->data, marker->data_length);
    }
  }
  // Done after the walk because chunks may stand before the main packet in the list.
  collectExtendedXmp(mainXmp ? mainXmp->data : nullptr, mainXmp ? mainXmp->data_length : 0,
                     extendedXmp, record);
  collectIccProfile(codec->marker_list, record);
}
