// The preview tiles: every 32 × 32 tile compressed on its own and decoded into
// the JPEG pane's 32-bit pixels, compared with plain libjpeg compressing and
// decoding the same tile; the tile stream beyond 4096 bytes, the tile source's
// fills and skips, cut streams, and targets that cannot hold the image.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include <memory>
#include <vector>

#include "dialog/TileFill.h"
#include "engine/CompressionJob.h"
#include "engine/TileCodec.h"
#include "engine/TileSource.h"
#include "engine/TileStream.h"
#include "helpers/GuardedBuffer.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegMemoryCounter.h"
#include "helpers/RecordingView.h"
#include "helpers/SettingsCases.h"
#include "helpers/TestImage.h"
#include "helpers/Thrown.h"

namespace {

constexpr uint8_t untouched = 0x5A;

// The reference: plain libjpeg with its parameters spelled out, as an
// application would compress one small image for a preview.
struct PlainTileParameters {
  int quality;
  int smoothingFactor;
  bool fullResolutionColour;  // 1 × 1 sampling of the first component
};

void throwOnError(j_common_ptr) { throw 1; }

std::vector<uint8_t> plainTileStream(const uint8_t* pixels, int32_t rowBytes, uint32_t width,
                                     uint32_t height, int components,
                                     const PlainTileParameters& parameters) {
  jpeg_compress_struct cinfo = {};
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = throwOnError;
  unsigned char* stream = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> bytes;
  try {
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &stream, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, parameters.quality, TRUE);
    cinfo.smoothing_factor = parameters.smoothingFactor;
    cinfo.optimize_coding = FALSE;
    if (parameters.fullResolutionColour) {
      cinfo.comp_info[0].h_samp_factor = 1;
      cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    for (uint32_t y = 0; y < height; y++) {
      JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(y) * rowBytes);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    bytes.assign(stream, stream + size);
  } catch (int) {
    ADD_FAILURE() << "plain libjpeg failed";
  }
  jpeg_destroy_compress(&cinfo);
  free(stream);
  return bytes;
}

// The pane as the dialog holds it: 7 pixels wider and higher than the image,
// filled with a value that no tile may overwrite outside the image.
struct Pane {
  Pane(uint32_t width, uint32_t height)
      : width(width + 7),
        height(height + 7),
        bytes(size_t(this->width) * this->height * 4, untouched) {}
  PixelTarget target() { return {bytes.data(), int32_t(width * 4), width, height}; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const {
    return bytes.data() + (size_t(y) * width + x) * 4;
  }

  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> bytes;
};

// The pixels the job cuts its tiles from: the image, or its region-smoothed
// copy; gray images as their first channel, with `components` 1.
struct TileSourceImage {
  std::vector<uint8_t> pixels;
  int32_t rowBytes;
  int components;
};

TileSourceImage sourceOf(CompressionJob& job, const TestImage& image) {
  const uint8_t* rows =
      job.settings().smoothRegion == Both ? image.pixels.data() : job.smoothedSource();
  TileSourceImage source;
  source.components = job.gray ? 1 : 3;
  source.rowBytes = int32_t(image.width) * source.components;
  source.pixels.resize(size_t(source.rowBytes) * image.height);
  for (uint32_t y = 0; y < image.height; y++) {
    for (uint32_t x = 0; x < image.width; x++) {
      for (int c = 0; c < source.components; c++) {
        source.pixels[size_t(y) * source.rowBytes + x * source.components + c] =
            rows[size_t(y) * image.rowBytes + x * 3 + c];
      }
    }
  }
  return source;
}

// Every tile of the pane against plain libjpeg's decode of the same tile:
// blue, green, red in the first three bytes, gray in all three.
void expectTilesLikePlainLibjpeg(const Pane& pane, const TileSourceImage& source, uint32_t width,
                                 uint32_t height, const PlainTileParameters& parameters) {
  for (uint32_t y0 = 0; y0 < height; y0 += 32) {
    for (uint32_t x0 = 0; x0 < width; x0 += 32) {
      SCOPED_TRACE(testing::Message() << "tile at " << x0 << ", " << y0);
      const uint32_t tw = width - x0 < 32 ? width - x0 : 32;
      const uint32_t th = height - y0 < 32 ? height - y0 : 32;
      const std::vector<uint8_t> stream = plainTileStream(
          source.pixels.data() + size_t(y0) * source.rowBytes + size_t(x0) * source.components,
          source.rowBytes, tw, th, source.components, parameters);
      DecodedJpeg plain;
      ASSERT_TRUE(decodeJpeg(stream.data(), stream.size(), &plain)) << plain.error;
      int differences = 0;
      for (uint32_t y = 0; y < th; y++) {
        for (uint32_t x = 0; x < tw; x++) {
          const uint8_t* expected = plain.pixels.data() + (size_t(y) * tw + x) * plain.pixelBytes;
          const uint8_t* shown = pane.pixel(x0 + x, y0 + y);
          const uint8_t red = expected[0];
          const uint8_t green = plain.pixelBytes == 3 ? expected[1] : red;
          const uint8_t blue = plain.pixelBytes == 3 ? expected[2] : red;
          differences += shown[0] != blue || shown[1] != green || shown[2] != red;
        }
      }
      EXPECT_EQ(differences, 0);
    }
  }
}

void expectOutsideUntouched(const Pane& pane, uint32_t width, uint32_t height) {
  int touched = 0;
  for (uint32_t y = 0; y < pane.height; y++) {
    for (uint32_t x = 0; x < pane.width; x++) {
      if (x < width && y < height) continue;
      const uint8_t* p = pane.pixel(x, y);
      touched += p[0] != untouched || p[1] != untouched || p[2] != untouched || p[3] != untouched;
    }
  }
  EXPECT_EQ(touched, 0);
}

std::unique_ptr<CompressionJob> jobFor(TestImage& image) {
  return std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                          image.rowBytes, image.maskData(), image.maskRowBytes);
}

// The dialog's tile fill, whose one codec serves every tile, turn after turn
// until it is done; its requests for the next turn go to a window of its own
// that nobody reads.
void runDialogEstimate(CompressionJob& job) {
  job.setMode(RunDialog);
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  {
    TileFill fill(window, job);
    fill.restart();
    while (fill.active()) fill.turn();
  }
  DestroyWindow(window);
}

struct TileCase {
  const char* name;
  CompressionSettings settings;
  bool gray;
  PlainTileParameters plain;
};

// Progressive and optimised codes change only the file's entropy coding: the
// tiles ignore them. Fore and Back cut the tiles from the smoothed copy and
// turn the library's smoothing off.
const TileCase tileCases[] = {
    {"defaults", CompressionSettings(), false, {50, 10, false}},
    {"quality 90 better image", settingsWith(90, 0, 1), false, {90, 0, true}},
    {"quality 20 smoothing 50", settingsWith(20, 50), false, {20, 50, false}},
    {"progressive optimised", settingsWith(70, 5, 0, 1, 1), false, {70, 5, false}},
    {"gray", settingsWith(60, 20), true, {60, 20, false}},
    {"gray better progressive", settingsWith(35, 0, 1, 1, 1), true, {35, 0, true}},
    {"fore", settingsWith(80, 70, 0, 0, 0, Fore), false, {80, 0, false}},
    {"back better", settingsWith(80, 70, 1, 1, 0, Back), false, {80, 0, true}},
};

TEST(PreviewTiles, EveryTileIsPlainLibjpegsCompressionAndDecodeOfThatTile) {
  for (const TileCase& c : tileCases) {
    SCOPED_TRACE(c.name);
    TestImage image = c.gray ? grayImage(100, 70, 3) : colourImage(100, 70, 3);
    addMaskRamp(image);
    auto job = jobFor(image);
    applySettings(*job, c.settings);
    ASSERT_EQ(job->tilesAcross * job->tilesDown, 12u);
    const TileSourceImage source = sourceOf(*job, image);

    // Through a dialog run, whose codec serves all twelve tiles ...
    Pane runPane(image.width, image.height);
    RecordingView view;
    view.target = runPane.target();
    job->view = &view;
    runDialogEstimate(*job);
    ASSERT_EQ(view.tiles, 12);
    expectTilesLikePlainLibjpeg(runPane, source, image.width, image.height, c.plain);
    expectOutsideUntouched(runPane, image.width, image.height);

    // ... and one tile at a time, each with a codec of its own.
    Pane tilePane(image.width, image.height);
    view.target = tilePane.target();
    for (uint32_t row = 0; row < job->tilesDown; row++) {
      for (uint32_t column = 0; column < job->tilesAcross; column++) job->renderTile(column, row);
    }
    expectTilesLikePlainLibjpeg(tilePane, source, image.width, image.height, c.plain);
  }
}

TEST(PreviewTiles, TilesOf100By70AreCutAtMultiplesOf32) {
  TestImage image = colourImage(100, 70);
  auto job = jobFor(image);
  Pane pane(image.width, image.height);
  RecordingView view;
  view.target = pane.target();
  job->view = &view;
  runDialogEstimate(*job);
  std::vector<RecordingView::Tile> expected;
  for (uint32_t y : {0u, 32u, 64u}) {
    for (uint32_t x : {0u, 32u, 64u, 96u}) {
      expected.push_back({x, y, x == 96 ? 4u : 32u, y == 64 ? 6u : 32u});
    }
  }
  EXPECT_EQ(view.shownTiles, expected);
}

// Noise at the top quality with full-resolution colour: a tile of more than
// 4096 bytes (larger than its raw pixels), kept whole and decoded whole
// through more than one fill.
TEST(PreviewTiles, TileLargerThan4096BytesDecodesWhole) {
  TestImage image = colourImage(32, 32);
  uint32_t state = 12345;
  for (uint8_t& byte : image.pixels) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  auto job = jobFor(image);
  applySettings(*job, settingsWith(100, 0, 1));
  Pane pane(image.width, image.height);
  RecordingView view;
  view.target = pane.target();
  job->view = &view;
  job->renderTile(0, 0);
  EXPECT_GT(job->tileStream.length(), sourceBufferSize);
  expectTilesLikePlainLibjpeg(pane, sourceOf(*job, image), 32, 32, {100, 0, true});
}

// Without a target that holds the whole image nothing is compressed, written
// or shown.
TEST(PreviewTiles, TargetThatCannotHoldTheImageIsLeftAlone) {
  TestImage image = colourImage(40, 40);
  auto job = jobFor(image);
  Pane pane(image.width, image.height);
  const PixelTarget whole = pane.target();
  struct Case {
    const char* name;
    PixelTarget target;
  };
  const Case cases[] = {
      {"no pixels", {nullptr, whole.rowBytes, whole.width, whole.height}},
      {"narrower", {whole.bits, whole.rowBytes, 39, whole.height}},
      {"shorter", {whole.bits, whole.rowBytes, whole.width, 39}},
      {"rows too close", {whole.bits, int32_t(whole.width * 4 - 1), whole.width, whole.height}},
      {"rows upwards", {whole.bits, -whole.rowBytes, whole.width, whole.height}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingView view;
    view.target = c.target;
    job->view = &view;
    job->renderTile(1, 1);
    EXPECT_EQ(view.tiles, 0);
  }
  job->view = nullptr;
  job->renderTile(0, 0);
  EXPECT_EQ(std::vector<uint8_t>(pane.bytes.size(), untouched), pane.bytes);
}

// A target exactly as large as a 33 × 33 image ends at an inaccessible page:
// the one-pixel tiles at the right and bottom edge write nothing beyond it.
TEST(PreviewTiles, EdgeTilesStayInsideATargetOfTheImagesSize) {
  TestImage image = colourImage(33, 33);
  auto job = jobFor(image);
  GuardedBuffer bits(33 * 33 * 4);
  RecordingView view;
  view.target = {bits.get(), 33 * 4, 33, 33};
  job->view = &view;
  runDialogEstimate(*job);
  const std::vector<RecordingView::Tile> expected = {
      {0, 0, 32, 32}, {32, 0, 1, 32}, {0, 32, 32, 1}, {32, 32, 1, 1}};
  EXPECT_EQ(view.shownTiles, expected);
}

TEST(PreviewTiles, ThirtyTwoSquareIsOneTile) {
  TestImage image = colourImage(32, 32);
  auto job = jobFor(image);
  Pane pane(image.width, image.height);
  RecordingView view;
  view.target = pane.target();
  job->view = &view;
  runDialogEstimate(*job);
  EXPECT_EQ(view.shownTiles, (std::vector<RecordingView::Tile>{{0, 0, 32, 32}}));
}

// The stream as a test wants it: some bytes of a real tile, or a tile with a
// comment marker inserted after its start-of-image marker.
void fillStream(TileStream& stream, const std::vector<uint8_t>& bytes) {
  stream.clear();
  stream.append(bytes.data(), bytes.size());
}

std::vector<uint8_t> streamBytes(const TileStream& stream) {
  return std::vector<uint8_t>(stream.bytes(), stream.bytes() + stream.length());
}

std::vector<uint8_t> withComment(const std::vector<uint8_t>& stream, size_t length) {
  std::vector<uint8_t> bytes(stream.begin(), stream.begin() + 2);
  bytes.push_back(0xFF);
  bytes.push_back(0xFE);
  bytes.push_back(static_cast<uint8_t>((length + 2) >> 8));
  bytes.push_back(static_cast<uint8_t>(length + 2));
  for (size_t i = 0; i < length; i++) bytes.push_back(static_cast<uint8_t>(i * 7));
  bytes.insert(bytes.end(), stream.begin() + 2, stream.end());
  return bytes;
}

// The tile source hands a long stream over in 4096-byte fills and skips a
// marker's data across several of them.
TEST(TileSource, LongMarkerIsSkippedAcrossFills) {
  TestImage image = colourImage(32, 32, 9);
  TileStream stream;
  TileCodec codec(settingsWith(75), false, stream);
  codec.compress(image.pixels.data(), image.rowBytes, 32, 32);
  const std::vector<uint8_t> tile = streamBytes(stream);
  std::vector<uint8_t> expected(32 * 32 * 4), decoded(32 * 32 * 4);
  codec.decompress(expected.data(), 32 * 4, 32, 32);
  for (size_t length : {size_t(4096 - 6), size_t(4096), size_t(20000)}) {
    SCOPED_TRACE(length);
    fillStream(stream, withComment(tile, length));
    codec.decompress(decoded.data(), 32 * 4, 32, 32);
    for (size_t i = 0; i < decoded.size(); i += 4) {
      ASSERT_EQ(memcmp(&decoded[i], &expected[i], 3), 0) << "pixel " << i / 4;
    }
  }
}

// Every cut of a tile stream either decodes (the missing end replaced by an
// end-of-image marker, as for a cut file) or fails with errGeneric; an empty
// stream fails at once. Nothing is written outside the tile and every block of
// the library comes back.
TEST(TileSource, EveryCutOfAStreamDecodesOrFailsCleanly) {
  TestImage image = colourImage(32, 32, 4);
  TileStream stream;
  std::vector<uint8_t> tile;
  {
    TileCodec codec(settingsWith(90, 0, 1), false, stream);
    codec.compress(image.pixels.data(), image.rowBytes, 32, 32);
    tile = streamBytes(stream);
  }
  const size_t blocksBefore = jpegMemoryUse().blocks;
  int decodedCuts = 0;
  for (size_t length = 0; length < tile.size(); length += 11) {
    SCOPED_TRACE(length);
    fillStream(stream, std::vector<uint8_t>(tile.begin(), tile.begin() + length));
    GuardedBuffer target(32 * 32 * 4);
    TileCodec codec(settingsWith(90, 0, 1), false, stream);
    const ErrorCode code = codeThrownBy([&] { codec.decompress(target.get(), 32 * 4, 32, 32); });
    if (length == 0 || code != 0) {
      EXPECT_EQ(code, errGeneric);
    }
    decodedCuts += code == 0;
  }
  EXPECT_GT(decodedCuts, 0);
  EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
}

// A stream larger than the tile it is decoded for is refused before a row is
// written.
TEST(TileSource, StreamLargerThanTheTileIsRefused) {
  TestImage image = colourImage(32, 32);
  TileStream stream;
  TileCodec codec(settingsWith(50), false, stream);
  codec.compress(image.pixels.data(), image.rowBytes, 32, 32);
  GuardedBuffer target(16 * 32 * 4);
  EXPECT_EQ(codeThrownBy([&] { codec.decompress(target.get(), 16 * 4, 16, 32); }), errGeneric);
}

}  // namespace
