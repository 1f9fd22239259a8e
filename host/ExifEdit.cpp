/*
 * Edits and reads EXIF blocks at the byte level. The three functions that take a block check the
 * "Exif\0\0" identifier, lay a Tiff view over the bytes after it and go no further unless open()
 * succeeds, because that call settles the byte order and IFD0's offset for the later reads. From
 * IFD0 they follow a pointer tag or read a value directly. Taking GPS out works on a copy handed
 * over at the end, while the pixel size is set in the caller's own bytes.
 */
#include "host/ExifEdit.h"

#include <string.h>

namespace {

constexpr size_t identifierBytes = 6;  // "Exif\0\0"
constexpr size_t entryBytes = 12;
constexpr uint16_t gpsPointerTag = 0x8825;
constexpr uint16_t orientationTag = 0x0112;
constexpr uint16_t exifPointerTag = 0x8769;
constexpr uint16_t pixelWidthTag = 0xA002;
constexpr uint16_t pixelHeightTag = 0xA003;
constexpr uint16_t typeShort = 3;
constexpr uint16_t typeLong = 4;

// The TIFF structure of a block, every read checked against its length.
class Tiff {
 public:
  // Borrows the bytes without copying them, so the buffer must outlive this object and must not be
  // reallocated meanwhile.
  Tiff(uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

  // False when the block is no TIFF structure with a whole IFD0.
  bool open() {
    // The length test comes first, since the tests after it and the reads at 2 and 4 need the
    // 8-byte header.
    if (length_ < 8 || bytes_[0] != bytes_[1] || (bytes_[0] != 'I' && bytes_[0] != 'M'))
      return false;
    little_ = bytes_[0] == 'I';
    if (u16(2) != 42) return false;
    ifd0_ = u32(4);
    return wholeDirectory(ifd0_);
  }

  uint32_t ifd0() const { return ifd0_; }
  size_t length() const { return length_; }

  // The directory's count, entries and next offset lie inside the block.
  bool wholeDirectory(uint64_t at) const {
    // The count is read only once its two bytes are known to lie inside. `at` is 64 bits wide so
    // that an offset near 2^32 cannot wrap: a directory at 8 with one entry needs 8 + 2 + 12 + 4 =
    // 26 bytes.
    if (at < 8 || at + 2 > length_) return false;
    return at + 2 + entryBytes * uint64_t(u16(size_t(at))) + 4 <= length_;
  }

  // Unchecked, like the other accessors: the caller has first shown, usually through
  // wholeDirectory(), that the bytes lie inside the block.
  uint16_t u16(size_t at) const {
    return little_ ? uint16_t(bytes_[at] | bytes_[at + 1] << 8)
                   : uint16_t(bytes_[at] << 8 | bytes_[at + 1]);
  }
  uint32_t u32(size_t at) const {
    return little_ ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16
                   : uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2));
  }
  void put16(size_t at, uint16_t value) {
    bytes_[at + (little_ ? 0 : 1)] = uint8_t(value);
    bytes_[at + (little_ ? 1 : 0)] = uint8_t(value >> 8);
  }
  void put32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++)
      bytes_[at + size_t(little_ ? i : 3 - i)] = uint8_t(value >> (8 * i));
  }

  // Where entry `index` of the directory at `directory` starts.
  static size_t entry(uint32_t directory, size_t index) {
    return size_t(directory) + 2 + entryBytes * index;
  }

  // The index of `tag` in the directory, or -1.
  long find(uint32_t directory, uint16_t tag) const {
    // With duplicate tags the first entry wins. The directory must have passed wholeDirectory().
    const uint16_t count = u16(directory);
    for (size_t i = 0; i < count; i++)
      if (u16(entry(directory, i)) == tag) return long(i);
    return -1;
  }

  // Zeros over [at, at + bytes), clipped to the block.
  void blank(uint64_t at, uint64_t bytes) {
    // An offset past the end blanks nothing. The sum cannot wrap, as callers pass 32-bit offsets
    // and at most 8 times a 32-bit count.
    if (at >= length_) return;
    const uint64_t end = at + bytes > length_ ? length_ : at + bytes;
    memset(bytes_ + at, 0, size_t(end - at));
  }

  // The bytes an entry's value takes (its type's size times its count).
  uint64_t valueBytes(size_t entryAt) const {
    static const uint8_t typeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    const uint16_t type = u16(entryAt + 2);
    // A type beyond the table counts as one byte per item. Type 5 with count 3 gives 8 × 3 = 24
    // bytes, so its value lies outside the entry.
    const uint64_t size = type < sizeof typeSizes ? typeSizes[type] : 1;
    return size * u32(entryAt + 4);
  }

 private:
  uint8_t* bytes_;
  size_t length_;
  bool little_ = false;
  uint32_t ifd0_ = 0;
};

bool hasIdentifier(const uint8_t* payload, size_t length) {
  return length >= identifierBytes && memcmp(payload, "Exif\0\0", identifierBytes) == 0;
}

}  // namespace

GpsEdit exifWithoutGps(const uint8_t* payload, size_t length, std::vector<uint8_t>* result) {
  result->clear();
  if (!hasIdentifier(payload, length)) return GpsEdit::unreadable;
  // Editing a copy leaves the payload untouched and `result` empty on each unreadable return.
  std::vector<uint8_t> edited(payload, payload + length);
  Tiff tiff(edited.data() + identifierBytes, length - identifierBytes);
  if (!tiff.open()) return GpsEdit::unreadable;
  const uint32_t ifd0 = tiff.ifd0();
  const long pointer = tiff.find(ifd0, gpsPointerTag);
  if (pointer < 0) {
    *result = std::move(edited);
    return GpsEdit::noGps;
  }
  const uint32_t gps = tiff.u32(Tiff::entry(ifd0, size_t(pointer)) + 8);
  if (!tiff.wholeDirectory(gps)) return GpsEdit::unreadable;
  const uint16_t gpsCount = tiff.u16(gps);
  const uint64_t gpsEnd = Tiff::entry(gps, gpsCount) + 4;
  // Refuses a GPS directory that overlaps IFD0, since zeroing it would wipe IFD0's entries too.
  // With IFD0 at 8 and two entries, IFD0 ends at 38: a GPS directory at 38 passes, one at 30 does
  // not.
  if (gps < Tiff::entry(ifd0, tiff.u16(ifd0)) + 4 && gpsEnd > ifd0) return GpsEdit::unreadable;
  // The values go before the directory, whose entries hold the offsets that lead to them. Values
  // of 4 bytes or fewer sit in the entries and vanish with the directory.
  for (size_t i = 0; i < gpsCount; i++) {
    const size_t at = Tiff::entry(gps, i);
    const uint64_t bytes = tiff.valueBytes(at);
    if (bytes > 4) tiff.blank(tiff.u32(at + 8), bytes);
  }
  tiff.blank(gps, 2 + entryBytes * uint64_t(gpsCount) + 4);
  // IFD0 loses one entry: the later entries and the next-directory offset
  // move up 12 bytes, and the 12 bytes freed at its end are zeroed.
  const uint16_t count = tiff.u16(ifd0);
  uint8_t* tiffBytes = edited.data() + identifierBytes;
  const size_t removed = Tiff::entry(ifd0, size_t(pointer));
  const size_t end = Tiff::entry(ifd0, count) + 4;
  // The ranges overlap, hence memmove. With IFD0 at 8, three entries and the pointer second,
  // `removed` is 22 and `end` 50: 16 bytes move up, one entry and the next offset, then 38 to 49
  // are zeroed.
  memmove(tiffBytes + removed, tiffBytes + removed + entryBytes, end - removed - entryBytes);
  memset(tiffBytes + end - entryBytes, 0, entryBytes);
  const uint16_t fewer = uint16_t(count - 1);
  tiffBytes[ifd0] = uint8_t(tiffBytes[0] == 'I' ? fewer & 0xFF : fewer >> 8);
  tiffBytes[ifd0 + 1] = uint8_t(tiffBytes[0] == 'I' ? fewer >> 8 : fewer & 0xFF);
  *result = std::move(edited);
  return GpsEdit::removed;
}

int setExifPixelSize(uint8_t* payload, size_t length, uint32_t width, uint32_t height) {
  if (!hasIdentifier(payload, length)) return 0;
  Tiff tiff(payload + identifierBytes, length - identifierBytes);
  if (!tiff.open()) return 0;
  const long pointer = tiff.find(tiff.ifd0(), exifPointerTag);
  if (pointer < 0) return 0;
  const uint32_t exif = tiff.u32(Tiff::entry(tiff.ifd0(), size_t(pointer)) + 8);
  if (!tiff.wholeDirectory(exif)) return 0;
  int set = 0;
  const uint16_t tags[2] = {pixelWidthTag, pixelHeightTag};
  const uint32_t values[2] = {width, height};
  for (int i = 0; i < 2; i++) {
    const long index = tiff.find(exif, tags[i]);
    if (index < 0) continue;
    const size_t at = Tiff::entry(exif, size_t(index));
    // Only a single value is sure to sit in the entry itself, where it can be overwritten without
    // following an offset.
    if (tiff.u32(at + 4) != 1) continue;
    // A SHORT entry cannot hold a side above 65535, so 70000 leaves it unchanged and uncounted;
    // the entry's type is never altered.
    if (tiff.u16(at + 2) == typeShort && values[i] <= 0xFFFF) {
      tiff.put16(at + 8, uint16_t(values[i]));
      set++;
    } else if (tiff.u16(at + 2) == typeLong) {
      tiff.put32(at + 8, values[i]);
      set++;
    }
  }
  return set;
}

int orientationInExif(const uint8_t* payload, size_t length) {
  if (!hasIdentifier(payload, length)) return 0;
  // Tiff takes writable bytes, so the const payload is copied, though nothing here writes.
  std::vector<uint8_t> copy(payload + identifierBytes, payload + length);
  Tiff tiff(copy.data(), copy.size());
  if (!tiff.open()) return 0;
  const long index = tiff.find(tiff.ifd0(), orientationTag);
  if (index < 0) return 0;
  const size_t at = Tiff::entry(tiff.ifd0(), size_t(index));
  if (tiff.u16(at + 2) != typeShort || tiff.u32(at + 4) != 1) return 0;
  const uint16_t value = tiff.u16(at + 8);
  return value >= 1 && value <= 8 ? value : 0;
}

std::vector<uint8_t> orientationOnlyExif(int orientation) {
  const uint8_t value = uint8_t(orientation);
  // A SHORT fills the first two bytes of the 4-byte value field: orientation 6 is stored as 0, 6,
  // 0, 0, and orientationInExif() reads 6 back.
  return {'E',  'x',  'i', 'f',       0, 0,                        // identifier
          'M',  'M',  0,   42,        0, 0, 0, 8,                  // big-endian, IFD0 at 8
          0,    1,                                                 // one entry
          0x01, 0x12, 0,   typeShort, 0, 0, 0, 1, 0, value, 0, 0,  // orientation
          0,    0,    0,   0};                                     // no next directory
}

const char* orientationName(int orientation) {
  static const char* const names[] = {"Horizontal (normal)",
                                      "Mirror horizontal",
                                      "Rotate 180",
                                      "Mirror vertical",
                                      "Mirror horizontal and rotate 270 CW",
                                      "Rotate 90 CW",
                                      "Mirror horizontal and rotate 90 CW",
                                      "Rotate 270 CW"};
  return orientation >= 1 && orientation <= 8 ? names[orientation - 1] : "unknown";
}
