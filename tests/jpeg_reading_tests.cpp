// Opening JPEG files through the real Kestrel4.dll, compared with a plain
// libjpeg decode of the same file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/codec/CodecErrors.h"
#include "engine/reading/ScanLimit.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScanFlood.h"
#include "helpers/ScratchFile.h"
#include "helpers/StoredRecord.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "shell/ErrorAlert.h"
#include "shell/PluginGlobals.h"

namespace {

// A JPEG stream of `components` samples per pixel in the given colour space,
// made with the library: for the kinds of file that libjpeg-turbo's own test
// images do not cover.
std::vector<uint8_t> encodeSamples(uint32_t width, uint32_t height, int components,
                                   J_COLOR_SPACE space, const std::vector<uint8_t>& samples,
                                   J_COLOR_SPACE fileSpace = JCS_UNKNOWN) {
  Compressor codec;
  unsigned char* stream = nullptr;
  unsigned long size = 0;
  jpeg_create_compress(codec.get());
  jpeg_mem_dest(codec.get(), &stream, &size);
  codec->image_width = width;
  codec->image_height = height;
  codec->input_components = components;
  codec->in_color_space = space;
  jpeg_set_defaults(codec.get());
  if (fileSpace != JCS_UNKNOWN) jpeg_set_colorspace(codec.get(), fileSpace);
  jpeg_start_compress(codec.get(), TRUE);
  for (uint32_t y = 0; y < height; y++) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data()) + size_t(y) * width * components;
    jpeg_write_scanlines(codec.get(), &row, 1);
  }
  jpeg_finish_compress(codec.get());
  std::vector<uint8_t> bytes(stream, stream + size);
  free(stream);
  return bytes;
}

std::vector<uint8_t> patternSamples(uint32_t width, uint32_t height, int components) {
  std::vector<uint8_t> samples(size_t(width) * height * components);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = uint8_t((i * 7 + i / 97) & 0xFF);
  return samples;
}

// The test image recompressed by plain libjpeg with other parameters.
std::vector<uint8_t> recompressed(const LibraryParameters& parameters, bool gray) {
  DecodedJpeg original;
  EXPECT_TRUE(decodeJpegFile(testImage("testorig.jpg").c_str(), &original)) << original.error;
  std::vector<uint8_t> pixels = original.pixels;
  if (gray) {
    for (size_t i = 0; i < pixels.size() / 3; i++) pixels[i] = pixels[i * 3 + 1];
  }
  PlainImage image = {pixels.data(), original.width, original.height,
                      int32_t(original.width * (gray ? 1 : 3)), gray ? 1 : 3};
  return encodeJpeg(image, parameters);
}

class JpegReading : public ::testing::Test {
 protected:
  // Writes the bytes to a scratch file and opens it through the module.
  SequenceReport openBytes(const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(writeWholeFile(scratch.path(), bytes.data(), bytes.size()));
    return openPath(scratch.path());
  }
  SequenceReport openPath(const std::string& path) {
    document = Document();
    return openDocument(kestrelModule(), window.handle(), path, &document);
  }
  void expectSameAsPlainDecode(const std::string& path) {
    DecodedJpeg plain;
    ASSERT_TRUE(decodeJpegFile(path.c_str(), &plain)) << plain.error;
    ASSERT_EQ(uint32_t(document.width()), plain.width);
    ASSERT_EQ(uint32_t(document.height()), plain.height);
    ASSERT_EQ(document.channels(), plain.pixelBytes);
    ASSERT_EQ(document.byteCount(), plain.pixels.size());
    EXPECT_EQ(memcmp(document.samples(), plain.pixels.data(), plain.pixels.size()), 0);
  }
  StoredOptions storedRecord() {
    StoredOptions options = {};
    EXPECT_TRUE(storedOptionsOf(document.revertInfo, &options));
    return options;
  }

  HostWindow window;
  AlertWatcher alerts;
  ScratchFile scratch;
  Document document;
};

TEST_F(JpegReading, OpensEachKindAsThePlainDecoderDoes) {
  // Quality 50, smoothing 10, optimised codes; progression or 1 × 1 sampling.
  const LibraryParameters plain = {50, 10, false, false, true};
  const LibraryParameters progressive = {50, 10, false, true, true};
  const LibraryParameters fullColour = {50, 10, true, false, true};
  const std::vector<uint8_t> cmyk = encodeSamples(61, 43, 4, JCS_CMYK, patternSamples(61, 43, 4));
  const std::vector<uint8_t> ycck =
      encodeSamples(61, 43, 4, JCS_CMYK, patternSamples(61, 43, 4), JCS_YCCK);

  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int16_t mode;
    int planes;
    uint8_t betterImage;
    uint8_t progressive;
  } cases[] = {
      {"baseline YCbCr", readWholeFile(testImage("testorig.jpg").c_str()), plugInModeRGBColor, 3, 0,
       0},
      {"arithmetic coded", readWholeFile(testImage("testimgari.jpg").c_str()), plugInModeRGBColor,
       3, 0, 0},
      {"libjpeg's int test image", readWholeFile(testImage("testimgint.jpg").c_str()),
       plugInModeRGBColor, 3, 0, 0},
      {"progressive", recompressed(progressive, false), plugInModeRGBColor, 3, 0, 1},
      {"full-resolution colour", recompressed(fullColour, false), plugInModeRGBColor, 3, 1, 0},
      {"grayscale", recompressed(plain, true), plugInModeGrayScale, 1, 1, 0},
      {"CMYK", cmyk, plugInModeCMYKColor, 4, 1, 0},
      {"YCCK", ycck, plugInModeCMYKColor, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const SequenceReport report = openBytes(c.bytes);
    ASSERT_TRUE(report.succeeded()) << report.hostError << " result " << report.failedResult();
    EXPECT_EQ(document.mode(), c.mode);
    EXPECT_EQ(document.channels(), c.planes);
    expectSameAsPlainDecode(scratch.path());
    const StoredOptions options = storedRecord();
    EXPECT_EQ(options.needsDialog, 1);
    EXPECT_EQ(options.fromFile, 1);
    EXPECT_EQ(options.written, 0);
    EXPECT_EQ(options.betterImage, c.betterImage);
    EXPECT_EQ(options.progressive, c.progressive);
  }
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(JpegReading, CmykSamplesArePassedOnAsStored) {
  // With maximum quality and no subsampling of CMYK, the decoded samples stay
  // close to the input: an inverting reader would be far off.
  std::vector<uint8_t> flat(32 * 16 * 4);
  for (size_t i = 0; i < flat.size(); i++) flat[i] = uint8_t(20 + (i % 4) * 60);
  ASSERT_TRUE(openBytes(encodeSamples(32, 16, 4, JCS_CMYK, flat)).succeeded());
  ASSERT_EQ(document.mode(), plugInModeCMYKColor);
  for (size_t i = 0; i < flat.size(); i++) {
    ASSERT_NEAR(document.samples()[i], flat[i], 3) << "sample " << i;
  }
}

TEST_F(JpegReading, DamagedOrForeignFilesFailWithOneAlert) {
  std::vector<uint8_t> truncated = readWholeFile(testImage("testorig.jpg").c_str());
  const std::vector<uint8_t> ppm = readWholeFile(testImage("testorig.ppm").c_str());
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ErrorCode code;
  } cases[] = {
      {"two components", encodeSamples(16, 16, 2, JCS_UNKNOWN, patternSamples(16, 16, 2)),
       errUnsupportedVersion},
      {"12-bit samples", readWholeFile(testImage("testorig12.jpg").c_str()), errGeneric},
      {"empty file", {}, errGeneric},
      {"not a JPEG file", ppm, errGeneric},
      {"cut short in the header", std::vector<uint8_t>(truncated.begin(), truncated.begin() + 300),
       errGeneric},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts.clear();
    const SequenceReport report = openBytes(c.bytes);
    EXPECT_EQ(report.failedResult(), 1);
    ASSERT_EQ(alerts.count(), 1u);
    const SeenDialog alert = alerts.seen()[0];
    EXPECT_EQ(alert.text, std::string(errorMessageFor(c.code)) + " #" + std::to_string(c.code));
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  }
}

TEST_F(JpegReading, MissingFileIsAnIOError) {
  const SequenceReport report = openPath("Z:\\no\\such\\folder\\missing.jpg");
  EXPECT_EQ(report.failedResult(), 1);
  ASSERT_EQ(alerts.count(), 1u);
  EXPECT_EQ(alerts.seen()[0].text, std::string(errorMessageFor(errIO)) + " #7");
}

TEST_F(JpegReading, FileCutShortOpensWithWhatCouldBeDecoded) {
  std::vector<uint8_t> bytes = readWholeFile(testImage("testorig.jpg").c_str());
  bytes.resize(bytes.size() / 2);
  const SequenceReport report = openBytes(bytes);
  ASSERT_TRUE(report.succeeded()) << report.failedResult();
  EXPECT_EQ(alerts.count(), 0u);
  expectSameAsPlainDecode(scratch.path());
}

// A header that claims more than the host's 16-bit fields can hold.
TEST_F(JpegReading, ImagesWiderThanTheHostCanHoldAreRefused) {
  for (const uint16_t side : {uint16_t(32768), uint16_t(65000)}) {
    std::vector<uint8_t> bytes = encodeSamples(8, 8, 3, JCS_RGB, patternSamples(8, 8, 3));
    // Patch the width in the frame header (SOF0: FF C0, length, precision, height, width).
    size_t sof = 2;
    while (sof + 9 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0)) sof++;
    ASSERT_LT(sof + 9, bytes.size());
    bytes[sof + 7] = uint8_t(side >> 8);
    bytes[sof + 8] = uint8_t(side & 0xFF);
    alerts.clear();
    EXPECT_EQ(openBytes(bytes).failedResult(), 1) << side;
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.seen()[0].text, std::string(errorMessageFor(errOverflow)) + " #29");
  }
}

// The first damaged file that ever broke something: 5,000 empty scans over a
// frame that declares 8000 × 8000, each decoded over the whole image, held
// ReadStart for 25 seconds with no way to cancel it. Past the scan cap it is
// refused as damaged; a file at the cap still opens.
TEST_F(JpegReading, ScanFloodsAreRefusedAsDamaged) {
  const std::string flood = testFixture("scan-flood-5000-scans-8000x8000.jpg");
  ASSERT_EQ(scanCount(readWholeFile(flood.c_str())), 5000);
  EXPECT_EQ(openPath(flood).failedResult(), 1);
  ASSERT_EQ(alerts.count(), 1u);
  EXPECT_EQ(alerts.seen()[0].text, std::string(errorMessageFor(errGeneric)) + " #1");

  alerts.clear();
  const SequenceReport report = openBytes(progressiveWithScans(largestScanCount));
  ASSERT_TRUE(report.succeeded()) << report.failedResult();
  EXPECT_EQ(document.mode(), plugInModeGrayScale);
  EXPECT_EQ(storedRecord().progressive, 1);
  EXPECT_EQ(alerts.count(), 0u);
}

// The selectors one by one on one session: the buffer's life from ReadStart to
// ReadFinish, seen through the module's state block.
TEST_F(JpegReading, BufferLivesFromReadStartToReadFinish) {
  HostSession session(kestrelModule(), window.handle());
  std::string error;
  ASSERT_TRUE(session.setFileSpec(testImage("testorig.jpg"), &error)) << error;
  Document target;
  session.receiveDocument(&target);
  auto globals = [&] {
    return reinterpret_cast<GlobalsHeader*>(*kestrelModule().dataWord())->globals;
  };

  ASSERT_EQ(session.call(formatSelectorReadPrepare), noErr);
  ASSERT_EQ(session.call(formatSelectorReadStart), noErr);
  const FormatRecord& record = session.record();
  ASSERT_NE(globals()->imageBuffer, nullptr);
  EXPECT_EQ(record.data, globals()->imageBuffer);
  EXPECT_EQ(globals()->imageRowBytes, 227 * 3);
  EXPECT_EQ(record.rowBytes, 227 * 3);
  EXPECT_EQ(record.theRect.bottom, 149);
  EXPECT_EQ(record.theRect.right, 227);

  ASSERT_EQ(session.call(formatSelectorReadContinue), noErr);
  EXPECT_EQ(record.data, nullptr);
  EXPECT_EQ(record.theRect.top | record.theRect.left | record.theRect.bottom | record.theRect.right,
            0);
  EXPECT_NE(globals()->imageBuffer, nullptr) << "kept until ReadFinish";

  ASSERT_EQ(session.call(formatSelectorReadFinish), noErr);
  EXPECT_EQ(globals()->imageBuffer, nullptr);
  ASSERT_EQ(session.call(formatSelectorReadFinish), noErr) << "a second ReadFinish frees nothing";
}

// The memory committed privately to this process, whichever allocator holds
// it, counted region by region (Wine reports no private usage of its own).
size_t privateBytes() {
  size_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  const uint8_t* address = nullptr;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    const uint8_t* next = static_cast<const uint8_t*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

// A host may start a read again without finishing the last one: the module
// holds one image at a time, or 40 reads of a 16 MB image would hold 640 MB.
TEST_F(JpegReading, ReadStartAgainFreesTheImageItHolds) {
  const uint32_t side = 4096;
  const std::vector<uint8_t> bytes =
      encodeSamples(side, side, 1, JCS_GRAYSCALE, std::vector<uint8_t>(size_t(side) * side, 90));
  ASSERT_TRUE(writeWholeFile(scratch.path(), bytes.data(), bytes.size()));
  HostSession session(kestrelModule(), window.handle());
  std::string error;
  ASSERT_TRUE(session.setFileSpec(scratch.path(), &error)) << error;
  ASSERT_EQ(session.call(formatSelectorReadStart), noErr);
  const size_t held = privateBytes();
  for (int read = 0; read < 40; read++) {
    ASSERT_EQ(session.call(formatSelectorReadStart), noErr) << read;
  }
  const size_t imageSize = size_t(side) * side;
  EXPECT_LT(privateBytes(), held + 2 * imageSize);
  EXPECT_EQ(session.call(formatSelectorReadFinish), noErr);
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(JpegReading, FailedReadStartLeavesNoBuffer) {
  std::vector<uint8_t> bytes = encodeSamples(16, 16, 2, JCS_UNKNOWN, patternSamples(16, 16, 2));
  ASSERT_TRUE(writeWholeFile(scratch.path(), bytes.data(), bytes.size()));
  HostSession session(kestrelModule(), window.handle());
  std::string error;
  ASSERT_TRUE(session.setFileSpec(scratch.path(), &error)) << error;
  EXPECT_EQ(session.call(formatSelectorReadStart), 1);
  const auto* header = reinterpret_cast<GlobalsHeader*>(*kestrelModule().dataWord());
  EXPECT_EQ(header->globals->imageBuffer, nullptr);
  EXPECT_EQ(session.record().data, nullptr);
}

}  // namespace

namespace {

// Whether a start-of-frame marker anywhere in the bytes declares a side above
// `limit`. Damaged headers that ask for a huge image are refused or decoded
// at full size; the huge case has a test of its own, and here it would only
// make the run slow.
bool declaresSideAbove(const std::vector<uint8_t>& bytes, unsigned limit) {
  for (size_t i = 0; i + 9 <= bytes.size(); i++) {
    const uint8_t marker = bytes[i + 1];
    if (bytes[i] != 0xFF || (marker & 0xF0) != 0xC0 || marker == 0xC4 || marker == 0xC8 ||
        marker == 0xCC) {
      continue;
    }
    const unsigned height = bytes[i + 5] << 8 | bytes[i + 6];
    const unsigned width = bytes[i + 7] << 8 | bytes[i + 8];
    if (height > limit || width > limit) return true;
  }
  return false;
}

// One damaged copy: a few bytes overwritten, mostly in the headers where the
// structure is, sometimes in the coded data; every fourth copy is also cut.
std::vector<uint8_t> damagedCopy(const std::vector<uint8_t>& original, uint32_t* state) {
  auto next = [state] { return (*state = *state * 1103515245u + 12345u) >> 8; };
  std::vector<uint8_t> bytes = original;
  const unsigned changes = 1 + next() % 4;
  for (unsigned i = 0; i < changes; i++) {
    const size_t span = next() % 3 ? std::min<size_t>(bytes.size(), 700) : bytes.size();
    bytes[next() % span] = static_cast<uint8_t>(next());
  }
  if (next() % 4 == 0) bytes.resize(next() % bytes.size());
  return bytes;
}

}  // namespace

// Damaged files open or fail with one alert and a code of the reading path;
// the run ending at all shows that none of them crashed or hung the module.
TEST_F(JpegReading, DamagedCopiesOfRealFilesNeverCrash) {
  const std::vector<ErrorCode> readingCodes = {errGeneric, errNoMemory, errOverflow,
                                               errUnsupportedVersion};
  int opened = 0, refused = 0;
  uint32_t state = 2026;
  for (const char* name : {"testorig.jpg", "testimgint.jpg", "testimgari.jpg"}) {
    const std::vector<uint8_t> original = readWholeFile(testImage(name).c_str());
    ASSERT_FALSE(original.empty()) << name;
    for (int copy = 0; copy < 100; copy++) {
      const std::vector<uint8_t> bytes = damagedCopy(original, &state);
      if (declaresSideAbove(bytes, 2048)) continue;
      SCOPED_TRACE(testing::Message() << name << " copy " << copy);
      alerts.clear();
      const SequenceReport report = openBytes(bytes);
      if (report.succeeded()) {
        opened++;
        EXPECT_EQ(alerts.count(), 0u);
        EXPECT_EQ(document.byteCount(),
                  size_t(document.width()) * document.height() * document.channels());
        continue;
      }
      refused++;
      EXPECT_EQ(report.failedResult(), 1);
      ASSERT_EQ(alerts.count(), 1u);
      const std::string text = alerts.seen()[0].text;
      bool known = false;
      for (ErrorCode code : readingCodes) {
        known = known || text == std::string(errorMessageFor(code)) + " #" + std::to_string(code);
      }
      EXPECT_TRUE(known) << text;
    }
  }
  // Both outcomes occur, or the damage would not be exercising anything.
  EXPECT_GT(opened, 20);
  EXPECT_GT(refused, 20);
}
