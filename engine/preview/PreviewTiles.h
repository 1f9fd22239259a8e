// The preview tiles: the image cut at multiples of 32 pixels, so that tile
// edges fall on the whole image's block boundaries, each tile compressed on
// its own with the job's settings into a complete baseline stream and decoded
// at once. The decoded tiles are kept in a bounded cache, each with the
// settings it was rendered with, so that a pane can show a tile of older
// settings until its new one is ready, and a pan back to a part seen before
// costs nothing.
//
// Only the tiles that a pane asks for are rendered, on the thread that owns
// the object (the dialog's), one call at a time.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/preview/TileCodec.h"
#include "engine/preview/TileStream.h"
#include "engine/settings/CompressionSettings.h"

class CompressionJob;

class PreviewTiles {
 public:
  // At most this many decoded tiles are kept: 4 KB each, 2 MB in all, several
  // times what the largest pane shows at once.
  static constexpr size_t capacity = 512;
  static constexpr int32_t tileRowBytes = tileSize * 4;

  // The job's image and settings are read at each render; the job outlives
  // the cache.
  explicit PreviewTiles(CompressionJob& job);
  ~PreviewTiles();
  PreviewTiles(const PreviewTiles&) = delete;
  PreviewTiles& operator=(const PreviewTiles&) = delete;

  uint32_t across() const { return across_; }
  uint32_t down() const { return down_; }
  // A tile's width and height; the last column and row may be narrower.
  uint32_t tileWidth(uint32_t column) const;
  uint32_t tileHeight(uint32_t row) const;

  // The tile's decoded pixels (blue, green, red and a byte that nothing reads,
  // rows tileRowBytes apart) of whatever settings last rendered it; null when
  // it is not in the cache.
  const uint8_t* tilePixels(uint32_t column, uint32_t row) const;
  // Whether the cached tile holds the job's current settings.
  bool isCurrent(uint32_t column, uint32_t row) const;
  // Renders the tile with the job's current settings into the cache, in the
  // place of the tile rendered longest ago when the cache is full. Throws
  // errGeneric for a library error, errNoMemory, and errParameter for a tile
  // outside the image.
  void render(uint32_t column, uint32_t row);

  // Drops every tile: the job's pixels changed under them.
  void forgetAll();

  size_t bytesHeld() const;

 private:
  struct Entry {
    uint32_t column = 0, row = 0;
    CompressionSettings settings;
    uint64_t renderedAt = 0;
    uint8_t bits[tileSize * tileRowBytes];
  };
  static uint64_t keyOf(uint32_t column, uint32_t row) { return uint64_t(row) << 32 | column; }
  const Entry* find(uint32_t column, uint32_t row) const;
  size_t placeFor(uint32_t column, uint32_t row);
  TileCodec& codecFor(const CompressionSettings& settings);

  CompressionJob& job_;
  uint32_t across_;
  uint32_t down_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_map<uint64_t, size_t> index_;
  uint64_t renders_ = 0;
  TileStream stream_;
  // One tile's region-smoothed pixels, made before it is compressed.
  uint8_t smoothed_[tileSize * tileSize * 3];
  // One codec serves every tile of the same settings.
  std::unique_ptr<TileCodec> codec_;
  CompressionSettings codecSettings_;
};

// Whether two settings give the same decoded pixels: progressive scans and
// optimised codes change only the entropy coding.
bool samePixels(const CompressionSettings& a, const CompressionSettings& b);
