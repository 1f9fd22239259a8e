#include "engine/preview/TileCodec.h"

#include <jerror.h>

#include "engine/codec/LibrarySettings.h"
#include "engine/preview/TileDestination.h"
#include "engine/preview/TileSource.h"
#include "engine/preview/TileStream.h"
#include "engine/tuned/TunedCoding.h"
#include "support/ErrorCodes.h"

TileCodec::TileCodec(const CompressionSettings& settings, bool gray, TileStream& stream)
    : stream_(stream), gray_(gray), tuned_(settings) {
  if (tuned_.smoothRegion != Both) {
    tuned_.smoothRegion = Both;
    tuned_.smoothing = 0;
  }
  setUpCompressor(settings);
  jpeg_create_decompress(decompressor_.get());
  installTileSource(decompressor_.get(), &stream_);
}

void TileCodec::setUpCompressor(const CompressionSettings& settings) {
  jpeg_compress_struct* cinfo = compressor_.get();
  jpeg_create_compress(cinfo);
  installTileDestination(cinfo, &stream_);
  cinfo->input_components = gray_ ? 1 : 3;
  cinfo->in_color_space = gray_ ? JCS_GRAYSCALE : JCS_RGB;
  applySettings(cinfo, settings, SettingsUse::pixelsOnly);
}

void TileCodec::render(const TilePixels& tile) {
  compress(tile.source, tile.sourceRowBytes, tile.width, tile.height);
  decompress(tile.target, tile.targetRowBytes, tile.width, tile.height);
}

void TileCodec::compress(const uint8_t* source, int32_t rowBytes, uint32_t width, uint32_t height) {
  if (width > tileSize || height > tileSize) throw errParameter;
  if (tuned_.smallerFile) {
    compressTuned(source, rowBytes, width, height);
    return;
  }
  jpeg_compress_struct* cinfo = compressor_.get();
  stream_.clear();
  cinfo->image_width = width;
  cinfo->image_height = height;
  // Every table is written again: each tile is a stream of its own.
  jpeg_start_compress(cinfo, TRUE);
  JSAMPROW rows[tileSize];
  for (uint32_t y = 0; y < height; y++) {
    const uint8_t* row = source + ptrdiff_t(y) * rowBytes;
    if (gray_) {
      // Every third byte: red, green and blue are equal in a gray image.
      for (uint32_t x = 0; x < width; x++) grayRows_[y][x] = row[x * 3];
      rows[y] = grayRows_[y];
    } else {
      rows[y] = const_cast<JSAMPROW>(row);
    }
  }
  while (cinfo->next_scanline < cinfo->image_height) {
    jpeg_write_scanlines(cinfo, rows + cinfo->next_scanline,
                         cinfo->image_height - cinfo->next_scanline);
  }
  jpeg_finish_compress(cinfo);
}

// The tile's pixels as the source of a capture: RGB rows, of which a gray
// image's capture reads the first byte of each pixel.
void TileCodec::compressTuned(const uint8_t* source, int32_t rowBytes, uint32_t width,
                              uint32_t height) {
  SizingSource tile;
  tile.shape = {width, height, gray_};
  tile.pixels = source;
  tile.rowBytes = rowBytes;
  stream_.clear();
  const volatile LONG notAbandoned = 0;
  captureAndCompressTuned(compressor_.get(), scratch_, tile, tuned_, 1, 1, &notAbandoned);
}

void TileCodec::decompress(uint8_t* target, int32_t rowBytes, uint32_t width, uint32_t height) {
  if (width > tileSize || height > tileSize) throw errParameter;
  jpeg_decompress_struct* cinfo = decompressor_.get();
  jpeg_read_header(cinfo, TRUE);
  // The library converts straight into the pane's byte order, gray samples
  // into all three colour bytes, with the same values as its RGB output.
  cinfo->out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width > width || cinfo->output_height > height) {
    abortCodec(reinterpret_cast<j_common_ptr>(cinfo), JERR_IMAGE_TOO_BIG);
  }
  JSAMPROW rows[tileSize];
  for (uint32_t y = 0; y < cinfo->output_height; y++) rows[y] = target + ptrdiff_t(y) * rowBytes;
  while (cinfo->output_scanline < cinfo->output_height) {
    jpeg_read_scanlines(cinfo, rows + cinfo->output_scanline,
                        cinfo->output_height - cinfo->output_scanline);
  }
  jpeg_finish_decompress(cinfo);
}
