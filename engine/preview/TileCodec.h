// The codec of the preview tiles: each tile of at most 32 × 32 pixels is
// compressed on its own into a complete baseline stream with the job's
// quality, smoothing and sampling (never optimised, never progressive: those
// change only the file's entropy coding, not its pixels), then decoded at once
// into the JPEG pane's 32-bit pixels.
//
// One codec serves every tile of a dialog run: its compressor and decompressor
// are created and given their parameters once, and each tile still gets a
// stream of its own with every table in it, so that its pixels are those of a
// fresh codec. Both objects are destroyed with the codec.
//
// With the smaller file on, a tile is coded as the smaller file of the tile
// alone would be (engine/tuned/TunedCoding.h): its tables, and its blocks
// quantised against the code lengths of the tile's own first pass. The
// file's blocks are quantised against the whole image's code lengths
// instead, which differ a little; a tile's own needs no pass over the image
// before the first tile shows, and a tile looks as a file of it would.
#pragma once

#include <stdint.h>

#include "engine/codec/CodecErrors.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/transform/CapturedTransform.h"

class TileStream;

constexpr uint32_t tileSize = 32;

// One tile's pixels: RGB source rows (for a gray image the first byte of each
// pixel is used) and the target rows, blue, green, red and a byte that nothing
// reads per pixel.
struct TilePixels {
  const uint8_t* source;
  int32_t sourceRowBytes;
  uint8_t* target;
  int32_t targetRowBytes;
  uint32_t width;   // 1..tileSize
  uint32_t height;  // 1..tileSize
};

class TileCodec {
 public:
  // Creates both codec objects for these settings; `stream` holds each tile's
  // compressed bytes and must outlive the codec. Throws errGeneric for a
  // library error and errNoMemory.
  TileCodec(const CompressionSettings& settings, bool gray, TileStream& stream);
  TileCodec(const TileCodec&) = delete;
  TileCodec& operator=(const TileCodec&) = delete;

  // Compresses the tile into the stream, then decodes the stream into the
  // target. Throws errGeneric for a library error (the object concerned is
  // then destroyed and the codec must not be used again) and errNoMemory.
  void render(const TilePixels& tile);

  // The two halves. decompress decodes whatever the stream holds and refuses
  // (errGeneric) an image larger than width × height, so that the target is
  // never written beyond the tile.
  void compress(const uint8_t* source, int32_t rowBytes, uint32_t width, uint32_t height);
  void decompress(uint8_t* target, int32_t rowBytes, uint32_t width, uint32_t height);

 private:
  void setUpCompressor(const CompressionSettings& settings);
  void compressTuned(const uint8_t* source, int32_t rowBytes, uint32_t width, uint32_t height);

  Compressor compressor_;
  Decompressor decompressor_;
  TileStream& stream_;
  bool gray_;
  // The smaller file's: the settings its tiles are captured with (a tile
  // smoothed by region comes smoothed), and the transform kept for its memory.
  CompressionSettings tuned_;
  CapturedTransform scratch_;
  uint8_t grayRows_[tileSize][tileSize];
};
