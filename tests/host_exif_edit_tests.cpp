// The host's EXIF edits on blocks built byte by byte: what the GPS removal
// leaves, and that damaged blocks of every length are refused or edited
// without a read or write outside them (GuardedBuffer puts a guard page
// right after the block). The round trips through the module, checked with
// exiftool, are in tests/metadata/roundtrip.sh.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "helpers/GuardedBuffer.h"
#include "host/ExifEdit.h"

namespace {

// "Exif\0\0", then little-endian TIFF: IFD0 at 8 with Make (8 bytes, out of
// line at 50), the GPS pointer (to 58) and the orientation; the GPS
// directory with GPSLatitudeRef (in line) and GPSAreaInformation (12 bytes
// at 88).
std::vector<uint8_t> exifWithGps() {
  std::vector<uint8_t> tiff(100, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    tiff[at] = uint8_t(v);
    tiff[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, uint16_t(v));
    put16(at + 2, uint16_t(v >> 16));
  };
  auto entry = [&](size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(at, tag);
    put16(at + 2, type);
    put32(at + 4, count);
    put32(at + 8, value);
  };
  memcpy(tiff.data(), "II*\0", 4);
  put32(4, 8);
  put16(8, 3);
  entry(10, 0x010F, 2, 8, 50);
  entry(22, 0x8825, 4, 1, 58);
  entry(34, 0x0112, 3, 1, 6);
  put32(46, 0);
  memcpy(tiff.data() + 50, "Kestrel", 8);
  put16(58, 2);
  entry(60, 0x0001, 2, 2, 'N');
  entry(72, 0x001C, 7, 12, 88);
  put32(84, 0);
  memcpy(tiff.data() + 88, "SecretPlace", 12);
  std::vector<uint8_t> block(6 + tiff.size());
  memcpy(block.data(), "Exif\0", 6);
  memcpy(block.data() + 6, tiff.data(), tiff.size());
  return block;
}

bool contains(const std::vector<uint8_t>& bytes, const char* text) {
  const size_t length = strlen(text);
  for (size_t i = 0; i + length <= bytes.size(); i++)
    if (memcmp(bytes.data() + i, text, length) == 0) return true;
  return false;
}

TEST(HostExifEdit, GpsGoesTheRestStaysInPlace) {
  const std::vector<uint8_t> block = exifWithGps();
  std::vector<uint8_t> edited;
  ASSERT_EQ(exifWithoutGps(block.data(), block.size(), &edited), GpsEdit::removed);
  ASSERT_EQ(edited.size(), block.size());
  const uint8_t* tiff = edited.data() + 6;
  EXPECT_EQ(tiff[8], 2);  // IFD0 holds two entries now
  EXPECT_EQ(tiff[10] | tiff[11] << 8, 0x010F);
  EXPECT_EQ(tiff[22] | tiff[23] << 8, 0x0112);
  for (int i = 34; i < 50; i++) EXPECT_EQ(tiff[i], 0) << "byte " << i;
  EXPECT_EQ(memcmp(tiff + 50, "Kestrel", 8), 0);
  EXPECT_FALSE(contains(edited, "SecretPlace"));
  for (int i = 58; i < 100; i++) EXPECT_EQ(tiff[i], 0) << "byte " << i;
  EXPECT_EQ(orientationInExif(edited.data(), edited.size()), 6);
  // Once more: nothing left to take.
  std::vector<uint8_t> again;
  EXPECT_EQ(exifWithoutGps(edited.data(), edited.size(), &again), GpsEdit::noGps);
  EXPECT_EQ(again, edited);
}

TEST(HostExifEdit, DamagedBlocksStayInsideTheirBytes) {
  const std::vector<uint8_t> whole = exifWithGps();
  struct Case {
    const char* name;
    size_t at;  // a byte of the block (from "Exif") set to `value`
    uint8_t value;
    GpsEdit expected;
  };
  const Case cases[] = {
      {"GPS directory past the end", 6 + 30, 0xF0, GpsEdit::unreadable},
      {"GPS directory inside IFD0", 6 + 30, 12, GpsEdit::unreadable},
      {"IFD0 past the end", 6 + 4, 0xFF, GpsEdit::unreadable},
      {"not TIFF", 6, 'X', GpsEdit::unreadable},
      {"GPS value past the end", 6 + 80, 0xFF, GpsEdit::removed},
      {"GPS count beyond the block", 6 + 76, 0xFF, GpsEdit::removed},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = whole;
    block[c.at] = c.value;
    GuardedBuffer guarded(block.size());
    memcpy(guarded.get(), block.data(), block.size());
    std::vector<uint8_t> edited;
    EXPECT_EQ(exifWithoutGps(guarded.get(), block.size(), &edited), c.expected) << c.name;
  }
  // Every shorter length: refused or edited, never a byte past the end.
  for (size_t length = 0; length < whole.size(); length++) {
    GuardedBuffer guarded(length);
    memcpy(guarded.get(), whole.data(), length);
    std::vector<uint8_t> edited;
    const GpsEdit edit = exifWithoutGps(guarded.get(), length, &edited);
    EXPECT_EQ(edit == GpsEdit::unreadable, edited.empty()) << length;
    EXPECT_LE(orientationInExif(guarded.get(), length), 8) << length;
  }
}

TEST(HostExifEdit, OrientationAloneReadsBack) {
  for (int orientation = 1; orientation <= 8; orientation++) {
    const std::vector<uint8_t> block = orientationOnlyExif(orientation);
    EXPECT_EQ(block.size(), 32u);
    EXPECT_EQ(orientationInExif(block.data(), block.size()), orientation);
    std::vector<uint8_t> edited;
    EXPECT_EQ(exifWithoutGps(block.data(), block.size(), &edited), GpsEdit::noGps);
  }
  EXPECT_STREQ(orientationName(6), "Rotate 90 CW");
  EXPECT_STREQ(orientationName(9), "unknown");
}

}  // namespace
