/*
 * Answers both questions by walking the record's entries with a MetadataReader until one of the
 * wanted kind turns up. An EXIF payload goes on to a small bounds-checked TIFF parser, which must
 * settle the byte order before it reads any number. Whatever doesn't parse falls back to
 * orientation 1, and a missing profile to an empty result.
 */
#include "engine/metadata/DisplayMetadata.h"

#include <string.h>

#include "api/MetadataRecord.h"

namespace {

constexpr uint8_t exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t orientationTag = 0x0112;
constexpr uint16_t shortType = 3;
constexpr size_t ifdEntryBytes = 12;

// The TIFF structure after "Exif\0\0", in its own byte order.
class TiffBytes {
 public:
  TiffBytes(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

  bool readOrder() {
    if (length_ < 8) return false;
    if (bytes_[0] == 'I' && bytes_[1] == 'I') {
      little_ = true;
    } else if (bytes_[0] == 'M' && bytes_[1] == 'M') {
      little_ = false;
    } else {
      return false;
    }
    return u16(2) == 42;
  }
  // Compares against the space left rather than adding, so a huge offset can't wrap around. With
  // length 20, 12 bytes at 10 fail, since only 10 remain.
  bool has(size_t at, size_t bytes) const { return at <= length_ && bytes <= length_ - at; }
  uint16_t u16(size_t at) const {
    return little_ ? uint16_t(bytes_[at] | bytes_[at + 1] << 8)
                   : uint16_t(bytes_[at] << 8 | bytes_[at + 1]);
  }
  uint32_t u32(size_t at) const {
    return little_ ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16
                   : uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2));
  }

 private:
  const uint8_t* bytes_;
  size_t length_;
  bool little_ = true;
};

uint8_t orientationOfExif(const uint8_t* payload, size_t length) {
  if (length < sizeof exifHeader || memcmp(payload, exifHeader, sizeof exifHeader) != 0) return 1;
  TiffBytes tiff(payload + sizeof exifHeader, length - sizeof exifHeader);
  if (!tiff.readOrder()) return 1;
  // Safe to read unchecked because readOrder has required 8 bytes. The offset counts from the TIFF
  // start, not from the payload's.
  const uint32_t ifd = tiff.u32(4);
  if (!tiff.has(ifd, 2)) return 1;
  const uint16_t count = tiff.u16(ifd);
  for (uint32_t i = 0; i < count; i++) {
    const size_t at = size_t(ifd) + 2 + i * ifdEntryBytes;
    // Checked per entry, so an overstated count still lets a tag in the entries that fit be found.
    if (!tiff.has(at, ifdEntryBytes)) return 1;
    if (tiff.u16(at) != orientationTag) continue;
    if (tiff.u16(at + 2) != shortType || tiff.u32(at + 4) != 1) return 1;
    // A single short sits in the first two bytes of the four-byte value field in either byte
    // order, so u32 would misread it in big-endian data.
    const uint16_t value = tiff.u16(at + 8);
    return value >= 1 && value <= 8 ? uint8_t(value) : 1;
  }
  return 1;
}

}  // namespace

uint8_t exifOrientation(const uint8_t* record, size_t recordBytes) {
  MetadataReader reader(record, recordBytes);
  MetadataEntry entry;
  while (reader.next(&entry)) {
    // The first EXIF entry decides, even when it is damaged; later ones are not tried.
    if (entry.kind == MetadataExif) return orientationOfExif(entry.payload, entry.length);
  }
  return 1;
}

ProfileBytes iccProfileOf(const uint8_t* record, size_t recordBytes) {
  MetadataReader reader(record, recordBytes);
  MetadataEntry entry;
  while (reader.next(&entry)) {
    if (entry.kind == MetadataIcc && entry.length > 0) return {entry.payload, entry.length};
  }
  return {};
}
