// The preview tiles: every 32 × 32 tile compressed on its own and decoded into
// the tile cache's 32-bit pixels, compared with plain libjpeg compressing and
// decoding the same tile; which settings make tiles stale, the cache's bound,
// the tile stream beyond 4096 bytes, the tile source's fills and skips and cut
// streams.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include <memory>
#include <vector>

#include "engine/job/CompressionJob.h"
#include "engine/preview/PreviewTiles.h"
#include "engine/preview/TileCodec.h"
#include "engine/preview/TileSource.h"
#include "engine/preview/TileStream.h"
#include "helpers/GuardedBuffer.h"
#include "helpers/JobSave.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegMemoryCounter.h"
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
  bool twoByOne = false;      // 2 × 1 (4:2:2)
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
    if (parameters.twoByOne) cinfo.comp_info[0].v_samp_factor = 1;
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

// The cache's tiles put together as the image: blue, green, red and a byte
// per pixel, where a tile not in the cache stays at a value that no tile
// gives.
struct Pane {
  Pane(const PreviewTiles& tiles, uint32_t width, uint32_t height)
      : width(width), height(height), bytes(size_t(width) * height * 4, untouched) {
    for (uint32_t row = 0; row < tiles.down(); row++) {
      for (uint32_t column = 0; column < tiles.across(); column++) {
        const uint8_t* tile = tiles.tilePixels(column, row);
        if (!tile) continue;
        for (uint32_t y = 0; y < tiles.tileHeight(row); y++) {
          memcpy(&bytes[((size_t(row) * 32 + y) * width + column * 32) * 4],
                 tile + y * PreviewTiles::tileRowBytes, tiles.tileWidth(column) * 4);
        }
      }
    }
  }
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

std::unique_ptr<CompressionJob> jobFor(TestImage& image) {
  return std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                          image.rowBytes, image.maskData(), image.maskRowBytes);
}

void renderAll(PreviewTiles& tiles) {
  for (uint32_t row = 0; row < tiles.down(); row++) {
    for (uint32_t column = 0; column < tiles.across(); column++) tiles.render(column, row);
  }
}

struct TileCase {
  const char* name;
  CompressionSettings settings;
  bool gray;
  PlainTileParameters plain;
};

// Progressive and optimised codes change only the file's entropy coding: the
// tiles ignore them. Fore and Back cut the tiles from their own smoothed
// pixels, equal to the smoothed copy's, and turn the library's smoothing off.
const TileCase tileCases[] = {
    {"defaults", CompressionSettings(), false, {50, 10, false}},
    {"quality 90 better image", settingsWith(90, 0, 1), false, {90, 0, true}},
    {"quality 20 smoothing 50", settingsWith(20, 50), false, {20, 50, false}},
    {"progressive optimised", settingsWith(70, 5, 0, 1, 1), false, {70, 5, false}},
    {"gray", settingsWith(60, 20), true, {60, 20, false}},
    {"gray better progressive", settingsWith(35, 0, 1, 1, 1), true, {35, 0, true}},
    {"fore", settingsWith(80, 70, 0, 0, 0, Fore), false, {80, 0, false}},
    {"back better", settingsWith(80, 70, 1, 1, 0, Back), false, {80, 0, true}},
    {"4:2:2", at422(settingsWith(65, 15)), false, {65, 15, false, true}},
    {"fore 4:2:2", at422(settingsWith(80, 70, 0, 0, 0, Fore)), false, {80, 0, false, true}},
};

TEST(PreviewTiles, EveryTileIsPlainLibjpegsCompressionAndDecodeOfThatTile) {
  for (const TileCase& c : tileCases) {
    SCOPED_TRACE(c.name);
    TestImage image = c.gray ? grayImage(100, 70, 3) : colourImage(100, 70, 3);
    addMaskRamp(image);
    auto job = jobFor(image);
    // The codec kept for the first settings must not leak into the second.
    PreviewTiles tiles(*job);
    renderAll(tiles);
    applySettings(*job, c.settings);
    ASSERT_EQ(tiles.across() * tiles.down(), 12u);
    EXPECT_EQ(tiles.isCurrent(1, 1), samePixels(c.settings, CompressionSettings()));
    renderAll(tiles);
    EXPECT_TRUE(tiles.isCurrent(3, 2));
    // Fore and Back tiles are smoothed on their own: the whole-image caches
    // belong to a run's worker, and the tiles render while it runs.
    EXPECT_FALSE(job->blurred);
    EXPECT_FALSE(job->smoothed);
    expectTilesLikePlainLibjpeg(Pane(tiles, image.width, image.height), sourceOf(*job, image),
                                image.width, image.height, c.plain);
  }
}

CompressionSettings smallerFile(CompressionSettings settings) {
  settings.smallerFile = 1;
  return settings;
}

// The tile at x0, y0 of the source as an image of its own, RGB.
TestImage tileImageOf(const TileSourceImage& source, uint32_t x0, uint32_t y0, uint32_t width,
                      uint32_t height) {
  TestImage tile;
  tile.width = width;
  tile.height = height;
  tile.rowBytes = int32_t(width * 3);
  tile.pixels.resize(size_t(tile.rowBytes) * height);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      const uint8_t* pixel = source.pixels.data() + size_t(y0 + y) * source.rowBytes +
                             size_t(x0 + x) * source.components;
      for (int c = 0; c < 3; c++) tile.pixel(x, y)[c] = pixel[source.components == 3 ? c : 0];
    }
  }
  return tile;
}

// With the smaller file on, every tile is what the job's save of that tile
// alone writes, decoded: the same tables and the same quantisation against
// the tile's own first pass. A tile smoothed by region is saved smoothed,
// with the library's smoothing off, as the tile is coded.
TEST(PreviewTiles, SmallerFileTilesAreTheSavedFilesOfEachTile) {
  const struct {
    const char* name;
    CompressionSettings settings;
    bool gray;
  } cases[] = {
      {"defaults", smallerFile(CompressionSettings()), false},
      {"quality 90 better image", smallerFile(settingsWith(90, 0, 1)), false},
      {"quality 20 smoothing 50", smallerFile(settingsWith(20, 50)), false},
      {"gray progressive", smallerFile(settingsWith(60, 20, 0, 1, 1)), true},
      {"back better", smallerFile(settingsWith(80, 70, 1, 1, 0, Back)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage image = c.gray ? grayImage(100, 70, 3) : colourImage(100, 70, 3);
    addMaskRamp(image);
    auto job = jobFor(image);
    PreviewTiles tiles(*job);
    renderAll(tiles);
    applySettings(*job, c.settings);
    EXPECT_FALSE(tiles.isCurrent(1, 1)) << "the smaller file changes the pixels";
    renderAll(tiles);
    const Pane pane(tiles, image.width, image.height);
    const TileSourceImage source = sourceOf(*job, image);
    CompressionSettings tileSettings = c.settings;
    if (tileSettings.smoothRegion != Both)
      tileSettings.smoothRegion = Both, tileSettings.smoothing = 0;
    for (uint32_t y0 = 0; y0 < image.height; y0 += 32) {
      for (uint32_t x0 = 0; x0 < image.width; x0 += 32) {
        SCOPED_TRACE(testing::Message() << "tile at " << x0 << ", " << y0);
        const uint32_t tw = image.width - x0 < 32 ? image.width - x0 : 32;
        const uint32_t th = image.height - y0 < 32 ? image.height - y0 : 32;
        TestImage tile = tileImageOf(source, x0, y0, tw, th);
        const std::vector<uint8_t> file = jobSavedFile(tile, tileSettings);
        DecodedJpeg saved;
        ASSERT_TRUE(decodeJpeg(file.data(), file.size(), &saved)) << saved.error;
        int differences = 0;
        for (uint32_t y = 0; y < th; y++) {
          for (uint32_t x = 0; x < tw; x++) {
            const uint8_t* expected = saved.pixels.data() + (size_t(y) * tw + x) * saved.pixelBytes;
            const uint8_t* shown = pane.pixel(x0 + x, y0 + y);
            const uint8_t red = expected[0];
            const uint8_t green = saved.pixelBytes == 3 ? expected[1] : red;
            const uint8_t blue = saved.pixelBytes == 3 ? expected[2] : red;
            differences += shown[0] != blue || shown[1] != green || shown[2] != red;
          }
        }
        EXPECT_EQ(differences, 0);
      }
    }
  }
}

// Progressive scans and optimised codes leave every tile current.
TEST(PreviewTiles, OnlySettingsThatChangePixelsMakeTilesStale) {
  TestImage image = colourImage(64, 64);
  auto job = jobFor(image);
  PreviewTiles tiles(*job);
  tiles.render(1, 1);
  job->setProgressive(1);
  job->setOptimizeHuffman(0);
  EXPECT_TRUE(tiles.isCurrent(1, 1));
  for (auto change :
       {+[](CompressionJob& j) { j.setQuality(51); }, +[](CompressionJob& j) { j.setSmoothing(0); },
        +[](CompressionJob& j) { j.setBetterImage(1); },
        +[](CompressionJob& j) { j.setSampling422(1); }}) {
    tiles.render(1, 1);
    change(*job);
    EXPECT_FALSE(tiles.isCurrent(1, 1));
    // The tile of the older settings still shows until it is rendered again.
    EXPECT_NE(tiles.tilePixels(1, 1), nullptr);
  }
  EXPECT_FALSE(tiles.isCurrent(0, 0));
  EXPECT_EQ(tiles.tilePixels(0, 0), nullptr);
}

TEST(PreviewTiles, TilesAreCutAtMultiplesOf32) {
  struct Case {
    uint32_t width, height, across, down, lastWidth, lastHeight;
  };
  const Case cases[] = {
      {100, 70, 4, 3, 4, 6}, {33, 33, 2, 2, 1, 1}, {32, 32, 1, 1, 32, 32}, {1, 65, 1, 3, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TestImage image = colourImage(c.width, c.height);
    auto job = jobFor(image);
    PreviewTiles tiles(*job);
    EXPECT_EQ(tiles.across(), c.across);
    EXPECT_EQ(tiles.down(), c.down);
    EXPECT_EQ(tiles.tileWidth(c.across - 1), c.lastWidth);
    EXPECT_EQ(tiles.tileHeight(c.down - 1), c.lastHeight);
    if (c.across > 1) {
      EXPECT_EQ(tiles.tileWidth(0), 32u);
    }
    EXPECT_EQ(codeThrownBy([&] { tiles.render(c.across, 0); }), errParameter);
    EXPECT_EQ(codeThrownBy([&] { tiles.render(0, c.down); }), errParameter);
    renderAll(tiles);
    expectTilesLikePlainLibjpeg(Pane(tiles, c.width, c.height), sourceOf(*job, image), c.width,
                                c.height, {50, 10, false});
  }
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
  const TileSourceImage source = sourceOf(*job, image);
  ASSERT_GT(
      plainTileStream(source.pixels.data(), source.rowBytes, 32, 32, 3, {100, 0, true}).size(),
      sourceBufferSize);
  PreviewTiles tiles(*job);
  tiles.render(0, 0);
  expectTilesLikePlainLibjpeg(Pane(tiles, 32, 32), source, 32, 32, {100, 0, true});
}

// The cache keeps at most its capacity: the tile rendered longest ago makes
// room, the others stay, and the memory held stops growing.
TEST(PreviewTiles, CacheIsBoundedAndDropsTheOldestTile) {
  TestImage image = colourImage(32 * 40, 32 * 16);
  auto job = jobFor(image);
  PreviewTiles tiles(*job);
  ASSERT_GT(tiles.across() * tiles.down(), PreviewTiles::capacity + 2);
  uint32_t index = 0;
  for (; index < PreviewTiles::capacity; index++) tiles.render(index % 40, index / 40);
  const size_t full = tiles.bytesHeld();
  EXPECT_LE(full, PreviewTiles::capacity * (32 * 32 * 4 + 64) + 64 * 1024);
  tiles.render(0, 0);  // rendered again: now the newest
  tiles.render(index % 40, index / 40);
  EXPECT_NE(tiles.tilePixels(0, 0), nullptr);
  EXPECT_EQ(tiles.tilePixels(1, 0), nullptr);
  EXPECT_NE(tiles.tilePixels(2, 0), nullptr);
  EXPECT_NE(tiles.tilePixels(index % 40, index / 40), nullptr);
  EXPECT_EQ(tiles.bytesHeld(), full);
}

// The stream as a test wants it: some bytes of a real tile, or a tile with a
// comment marker inserted after its start-of-image marker.
void fillStream(TileStream& stream, const std::vector<uint8_t>& bytes) {
  stream.clear();
  stream.append(bytes.data(), bytes.size());
}

std::vector<uint8_t> streamBytes(const TileStream& stream) {
  return std::vector<uint8_t>(stream.data(), stream.data() + stream.size());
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
