// The bytes a smaller file's progressive bands count to, against plain
// libjpeg coding the same coefficients with a script of the DC scan and that
// band, whole or by successive approximation (as jpegtran -scans does): the
// band's scans, from the DHT marker of the first to the data's end, less the
// zeros stuffed after 0xFF bytes, are exactly what was counted. Over colour
// 4:2:0 and 4:4:4 and gray images, odd sizes, qualities from the lowest to
// the highest, a flat image whose EOB runs go past the longest one a symbol
// can say, and stripes whose refinements buffer more correction bits than
// the coder holds. And a progressive smaller file codes the script chosen
// for its coefficients, whose exact size is the file's.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

#include <vector>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CompressorStart.h"
#include "engine/job/CompressionJob.h"
#include "engine/progressive/StreamCoefficients.h"
#include "engine/tuned/BandBytes.h"
#include "engine/tuned/ScanScripts.h"
#include "engine/tuned/TunedCoding.h"
#include "helpers/JobSave.h"
#include "helpers/SettingsCases.h"
#include "helpers/TestImage.h"

namespace {

struct JumpingErrors {
  jpeg_error_mgr pub;
  jmp_buf back;
};

void jumpBack(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->back, 1);
}

// The file's coefficients written again with `script`, optimised codes, by
// plain libjpeg; empty on a library error.
std::vector<uint8_t> transcoded(const std::vector<uint8_t>& file,
                                const std::vector<jpeg_scan_info>& script) {
  jpeg_decompress_struct in = {};
  jpeg_compress_struct out = {};
  JumpingErrors inErrors, outErrors;
  in.err = jpeg_std_error(&inErrors.pub);
  out.err = jpeg_std_error(&outErrors.pub);
  inErrors.pub.error_exit = outErrors.pub.error_exit = jumpBack;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> result;
  // A failing case leaks the output buffer: the test has failed anyway.
  if (setjmp(inErrors.back) || setjmp(outErrors.back)) {
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    return {};
  }
  jpeg_create_decompress(&in);
  jpeg_create_compress(&out);
  jpeg_mem_src(&in, file.data(), file.size());
  jpeg_read_header(&in, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&in);
  jpeg_copy_critical_parameters(&in, &out);
  out.optimize_coding = TRUE;
  out.scan_info = script.data();
  out.num_scans = int(script.size());
  jpeg_mem_dest(&out, &bytes, &size);
  jpeg_write_coefficients(&out, arrays);
  jpeg_finish_compress(&out);
  result.assign(bytes, bytes + size);
  jpeg_destroy_compress(&out);
  jpeg_finish_decompress(&in);
  jpeg_destroy_decompress(&in);
  free(bytes);
  return result;
}

// The bytes after the first scan's data up to the EOI (the later scans,
// their DHT markers among them), and how many zeros were stuffed into their
// data.
struct LaterScans {
  size_t bytes = 0;
  size_t stuffed = 0;
};

LaterScans laterScans(const std::vector<uint8_t>& file) {
  LaterScans later;
  size_t at = 2, firstEnd = 0;
  int scans = 0;
  while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xD9) {
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    size_t end = at + 2 + length;
    if (file[at + 1] == 0xDA) {
      while (end + 1 < file.size() && !(file[end] == 0xFF && file[end + 1] != 0x00)) {
        if (file[end] == 0xFF) {
          if (scans > 0) later.stuffed++;
          end++;
        }
        end++;
      }
      if (scans++ == 0) firstEnd = end;
    }
    at = end;
  }
  later.bytes = at - firstEnd;
  return later;
}

// Each SOS's components (their indices in the frame's order, as the
// library numbers them from 1), band and bits.
std::vector<jpeg_scan_info> scansOf(const std::vector<uint8_t>& file) {
  std::vector<jpeg_scan_info> scans;
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xD9) {
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    size_t end = at + 2 + length;
    if (file[at + 1] == 0xDA) {
      jpeg_scan_info scan = {};
      scan.comps_in_scan = file[at + 4];
      for (int i = 0; i < scan.comps_in_scan && i < MAX_COMPS_IN_SCAN; i++)
        scan.component_index[i] = file[at + 5 + 2 * size_t(i)] - 1;
      const size_t spectral = at + 5 + 2 * size_t(scan.comps_in_scan);
      scan.Ss = file[spectral];
      scan.Se = file[spectral + 1];
      scan.Ah = file[spectral + 2] >> 4;
      scan.Al = file[spectral + 2] & 15;
      scans.push_back(scan);
      while (end + 1 < file.size() && !(file[end] == 0xFF && file[end + 1] != 0x00)) end++;
    }
    at = end;
  }
  return scans;
}

TestImage flatImage(uint32_t width, uint32_t height) {
  TestImage image = colourImage(width, height, 1);
  for (uint8_t& value : image.pixels) value = 140;
  return image;
}

// The same rise across every block: each block's first coefficient is large
// and alike, so refinement scans hold blocks with nothing new in them but
// correction bits, more than the coder buffers in one EOB run.
TestImage stripes(uint32_t width, uint32_t height) {
  TestImage image = colourImage(width, height, 1);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++)
      for (int c = 0; c < 3; c++) image.pixel(x, y)[c] = uint8_t(40 + (x % 8) * 24);
  return image;
}

jpeg_scan_info dcScan(int components) {
  jpeg_scan_info scan = {};
  scan.comps_in_scan = components;
  for (int i = 0; i < components; i++) scan.component_index[i] = i;
  return scan;
}

}  // namespace

TEST(BandBytes, EqualPlainLibjpegsScansLessTheirStuffing) {
  struct Case {
    TestImage image;
    uint8_t quality;
    uint8_t betterImage;  // 4:4:4
  } cases[] = {
      {colourImage(7, 9, 3), 75, 0},     {colourImage(230, 150, 5), 30, 0},
      {colourImage(230, 150, 5), 95, 1}, {grayImage(97, 61, 2), 50, 0},
      {grayImage(301, 203, 4), 100, 0},  {colourImage(129, 67, 6), 0, 0},
      {flatImage(1800, 1200), 75, 0},  // 33750 luma blocks: an EOB run past 32767
      {stripes(400, 200), 100, 1},     // 1250 blocks of correction bits alone
  };
  const volatile LONG notAbandoned = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image.width << " x " << c.image.height << " quality "
                                    << int(c.quality) << " better " << int(c.betterImage));
    CompressionSettings settings = settingsWith(c.quality, 0, c.betterImage, 1, 0);
    settings.smallerFile = 1;
    const std::vector<uint8_t> file = jobSavedFile(c.image, settings);
    ASSERT_FALSE(file.empty());
    const StreamCoefficients coefficients(file.data(), file.size());
    const CoefficientPlanes& planes = coefficients.planes();
    CompressionJob job(c.image.width, c.image.height, c.image.pixels.data(), c.image.rowBytes,
                       nullptr, 0);
    const ImageShape shape = {c.image.width, c.image.height, job.gray != 0};
    Compressor described;
    jpeg_create_compress(described.get());
    CompressionSettings progressive = settings;
    progressive.progressive = 1;
    describeCompression(described.get(), shape, progressive);
    ASSERT_EQ(described->num_components, planes.count);
    std::vector<SpectralBand> bands;
    for (int component = 0; component < planes.count; component++) {
      for (int first : {1, 2, 6, 63}) {
        for (int last : {first, first + 3, 63}) {
          for (int al = 0; al <= mostPointTransform; al++)
            if (last <= 63) bands.push_back({component, first, last, al});
        }
      }
    }
    std::vector<uint64_t> counted(bands.size());
    countBandBytes(described.get(), planes, bands.data(), int(bands.size()), counted.data(),
                   &notAbandoned);
    for (size_t i = 0; i < bands.size(); i++) {
      SCOPED_TRACE(testing::Message()
                   << "component " << bands[i].component << " band " << bands[i].first << "-"
                   << bands[i].last << " al " << bands[i].al);
      std::vector<jpeg_scan_info> script = {dcScan(planes.count)};
      for (int al = bands[i].al; al >= 0; al--) {
        jpeg_scan_info band = {};
        band.comps_in_scan = 1;
        band.component_index[0] = bands[i].component;
        band.Ss = bands[i].first;
        band.Se = bands[i].last;
        band.Ah = al < bands[i].al ? al + 1 : 0;
        band.Al = al;
        script.push_back(band);
      }
      const std::vector<uint8_t> coded = transcoded(file, script);
      ASSERT_FALSE(coded.empty());
      const LaterScans later = laterScans(coded);
      EXPECT_EQ(counted[i], later.bytes - later.stuffed);
    }
    // The progressive smaller file codes the script chosen for these
    // coefficients, and the size of that choice is the file's.
    settings.progressive = 1;
    const std::vector<uint8_t> written = jobSavedFile(c.image, settings);
    int script = -1;
    EXPECT_EQ(
        tunedProgressiveSize(planes, shape, settings, MetadataToWrite(), 2, &notAbandoned, &script),
        written.size());
    const ScanScript chosen = scanScript(planes.count, script);
    const std::vector<jpeg_scan_info> scans = scansOf(written);
    ASSERT_EQ(int(scans.size()), chosen.count);
    for (int i = 0; i < chosen.count; i++) {
      EXPECT_EQ(scans[size_t(i)].comps_in_scan, chosen.scans[i].comps_in_scan) << i;
      EXPECT_EQ(scans[size_t(i)].component_index[0], chosen.scans[i].component_index[0]) << i;
      EXPECT_EQ(scans[size_t(i)].Ss, chosen.scans[i].Ss) << i;
      EXPECT_EQ(scans[size_t(i)].Se, chosen.scans[i].Se) << i;
    }
  }
}

// Planes of another frame, and bands outside 1..63, are refused.
TEST(BandBytes, RefusesPlanesOfAnotherFrameAndBadBands) {
  TestImage colour = colourImage(64, 48, 2);
  CompressionSettings settings = settingsWith(75, 0, 0, 1, 0);
  settings.smallerFile = 1;
  const std::vector<uint8_t> file = jobSavedFile(colour, settings);
  const StreamCoefficients coefficients(file.data(), file.size());
  const volatile LONG notAbandoned = 0;
  Compressor gray;
  jpeg_create_compress(gray.get());
  describeCompression(gray.get(), {64, 48, true}, settings);
  Compressor wider;
  jpeg_create_compress(wider.get());
  describeCompression(wider.get(), {200, 48, false}, settings);
  Compressor same;
  jpeg_create_compress(same.get());
  describeCompression(same.get(), {64, 48, false}, settings);
  const SpectralBand good = {0, 1, 63, 1};
  const SpectralBand bad[] = {{0, 0, 5, 0},  {0, 5, 64, 0},  {0, 9, 8, 0},
                              {3, 1, 63, 0}, {0, 1, 63, -1}, {0, 1, 63, mostPointTransform + 1}};
  uint64_t bytes = 0;
  for (j_compress_ptr described : {gray.get(), wider.get()}) {
    try {
      countBandBytes(described, coefficients.planes(), &good, 1, &bytes, &notAbandoned);
      ADD_FAILURE() << "no error";
    } catch (ErrorCode code) {
      EXPECT_EQ(code, errParameter);
    }
  }
  for (const SpectralBand& band : bad) {
    try {
      countBandBytes(same.get(), coefficients.planes(), &band, 1, &bytes, &notAbandoned);
      ADD_FAILURE() << "no error for " << band.component << " " << band.first << "-" << band.last;
    } catch (ErrorCode code) {
      EXPECT_EQ(code, errParameter);
    }
  }
  countBandBytes(same.get(), coefficients.planes(), &good, 1, &bytes, &notAbandoned);
  EXPECT_GT(bytes, 0u);
}
