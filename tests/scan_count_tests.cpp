// Counting a stream's scans from its bytes (api/ScanCount.h), against plain
// libjpeg reading the same bytes scan by scan, whole and fed a byte at a
// time; and the host's check of a file's damage, which counts before it
// decodes, so that a flood of scans is refused at once.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include <string>
#include <vector>

#include "api/ScanCount.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScanFlood.h"
#include "helpers/ScratchFile.h"
#include "host/JpegCheck.h"

namespace {

// The scans plain libjpeg reads in a whole decode, as its progress monitor
// sees their numbers.
struct ScanWatch {
  jpeg_progress_mgr monitor;
  int scans;
};

void noteScan(j_common_ptr codec) {
  ScanWatch* watch = reinterpret_cast<ScanWatch*>(codec->progress);
  const int scan = reinterpret_cast<j_decompress_ptr>(codec)->input_scan_number;
  if (scan > watch->scans) watch->scans = scan;
}

int libjpegScans(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct codec;
  jpeg_error_mgr errors;
  ScanWatch watch = {};
  watch.monitor.progress_monitor = noteScan;
  codec.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&codec);
  codec.progress = &watch.monitor;
  jpeg_mem_src(&codec, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&codec, TRUE);
  jpeg_start_decompress(&codec);
  std::vector<JSAMPLE> row(size_t(codec.output_width) * size_t(codec.output_components));
  JSAMPROW rows[1] = {row.data()};
  while (codec.output_scanline < codec.output_height) jpeg_read_scanlines(&codec, rows, 1);
  jpeg_finish_decompress(&codec);
  jpeg_destroy_decompress(&codec);
  return watch.scans > 0 ? watch.scans : 1;
}

std::vector<uint8_t> plainFile(bool progressive) {
  std::vector<uint8_t> pixels(64 * 48 * 3);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 + i / 193);
  return encodeJpeg({pixels.data(), 64, 48, 64 * 3, 3}, {80, 0, false, progressive, true});
}

// A baseline file with a restart marker after every MCU row.
std::vector<uint8_t> withRestarts() {
  std::vector<uint8_t> pixels(64 * 48, 0);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 3);
  jpeg_compress_struct codec;
  jpeg_error_mgr errors;
  codec.err = jpeg_std_error(&errors);
  jpeg_create_compress(&codec);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&codec, &out, &size);
  codec.image_width = 64;
  codec.image_height = 48;
  codec.input_components = 1;
  codec.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&codec);
  codec.restart_in_rows = 1;
  jpeg_start_compress(&codec, TRUE);
  while (codec.next_scanline < codec.image_height) {
    JSAMPROW row = pixels.data() + codec.next_scanline * 64;
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&codec);
  free(out);
  return bytes;
}

// `extra` put in right after SOI.
std::vector<uint8_t> insertedAfterStart(std::vector<uint8_t> bytes,
                                        const std::vector<uint8_t>& extra) {
  bytes.insert(bytes.begin() + 2, extra.begin(), extra.end());
  return bytes;
}

int countedWhole(const std::vector<uint8_t>& bytes, JpegScanCounter* counter) {
  counter->feed(bytes.data(), bytes.size());
  return counter->scans();
}

int countedByteByByte(const std::vector<uint8_t>& bytes, JpegScanCounter* counter) {
  for (uint8_t byte : bytes) counter->feed(&byte, 1);
  return counter->scans();
}

}  // namespace

TEST(ScanCount, CountsWhatTheLibraryReads) {
  // An APP1 whose contents look like a scan header, and stray bytes before
  // a marker, which the library passes over with a warning.
  const std::vector<uint8_t> fakeScan = {0xFF, 0xE1, 0x00, 0x08, 0xFF,
                                         0xDA, 0x00, 0x08, 0xFF, 0xDA};
  const std::vector<uint8_t> stray = {0x12, 0x34, 0x56};
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"baseline", plainFile(false)},
      {"progressive", plainFile(true)},
      {"restart markers", withRestarts()},
      {"a segment holding FF DA", insertedAfterStart(plainFile(true), fakeScan)},
      {"stray bytes", insertedAfterStart(plainFile(false), stray)},
      {"scans up to the cap", progressiveWithScans(largestScanCount)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const int scans = libjpegScans(c.bytes);
    ASSERT_GT(scans, 0);
    if (std::string(c.what) == "progressive") {
      EXPECT_GT(scans, 1);
    }
    JpegScanCounter whole(largestScanCount), pieces(largestScanCount);
    EXPECT_EQ(countedWhole(c.bytes, &whole), scans);
    EXPECT_EQ(countedByteByByte(c.bytes, &pieces), scans);
    EXPECT_TRUE(whole.finished());
    EXPECT_FALSE(whole.overLimit());
  }
}

TEST(ScanCount, StopsPastTheCap) {
  const std::vector<uint8_t> bytes = progressiveWithScans(5000);
  JpegScanCounter whole(largestScanCount), pieces(largestScanCount);
  EXPECT_EQ(countedWhole(bytes, &whole), largestScanCount + 1);
  EXPECT_EQ(countedByteByByte(bytes, &pieces), largestScanCount + 1);
  EXPECT_TRUE(whole.overLimit() && whole.finished());
  // Cut short, and no JPEG at all: what was seen, and nothing more.
  const std::vector<uint8_t> short100 = progressiveWithScans(100);
  JpegScanCounter cut(largestScanCount), none(largestScanCount);
  cut.feed(short100.data(), short100.size() / 2);
  EXPECT_FALSE(cut.finished());
  EXPECT_FALSE(cut.overLimit());
  const std::vector<uint8_t> text = {'P', '6', '\n'};
  none.feed(text.data(), text.size());
  EXPECT_TRUE(none.finished());
  EXPECT_EQ(none.scans(), 0);
}

// The host's check decoded a flood whole, without the module's cap, while
// the module had refused it: 50,000 empty scans of a 4000 x 4000 frame took
// 52 s, the fixture's 5,000 of 8000 x 8000 20 s and 415 MB. Counted first,
// both are refused before the library is started; a file at the cap is
// still checked.
TEST(ScanCount, HostCheckRefusesFloodsWithoutDecodingThem) {
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool refused;
  } cases[] = {
      {"50,000 scans, 4000 x 4000", progressiveWithScans(50000, 4000, 4000), true},
      {"the fixture", readWholeFile(testFixture("scan-flood-5000-scans-8000x8000.jpg").c_str()),
       true},
      {"at the cap", progressiveWithScans(largestScanCount), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile file;
    ASSERT_TRUE(writeWholeFile(file.path(), c.bytes.data(), c.bytes.size()));
    JpegWarnings warnings;
    EXPECT_EQ(checkJpegData(file.path(), &warnings), !c.refused);
    if (c.refused)
      EXPECT_EQ(warnings.first, "more than 256 scans");
    else
      EXPECT_GT(warnings.count, 0u) << "empty scans are damage the library works around";
  }
}
