// The pictures the preview panes show: RGB rows (the host's pixels, or an
// image reduced below actual size), and the JPEG pane's tiles at actual size,
// where a tile that is not in the cache yet shows the source beneath it.
#pragma once

#include <stdint.h>

#include "dialog/PreviewPane.h"

class PreviewTiles;

class RgbPicture : public PanePicture {
 public:
  RgbPicture() = default;
  RgbPicture(const uint8_t* rows, int32_t rowBytes) : rows_(rows), rowBytes_(rowBytes) {}
  void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const override;

 private:
  const uint8_t* rows_ = nullptr;
  int32_t rowBytes_ = 0;
};

class TiledPicture : public PanePicture {
 public:
  // Both stay the caller's.
  TiledPicture(const PreviewTiles& tiles, const RgbPicture& source)
      : tiles_(tiles), source_(source) {}
  void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const override;

 private:
  const PreviewTiles& tiles_;
  const RgbPicture& source_;
};
