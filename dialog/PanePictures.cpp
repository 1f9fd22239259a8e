/*
 * Supplies pane rows as blue, green, red and a zero or tile-given fourth byte, from RGB rows or
 * cached tiles; where a tile is absent, the RGB source is asked for the same stretch, so both must
 * share coordinates.
 */
#include "dialog/PanePictures.h"

#include <string.h>

#include "engine/preview/PreviewTiles.h"

void RgbPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const {
  if (!rows_) {
    memset(bgrx, 0, size_t(count) * 4);
    return;
  }
  // The signed product lets rows with a negative rowBytes_ run upwards in memory.
  const uint8_t* source = rows_ + ptrdiff_t(y) * rowBytes_ + size_t(x) * 3;
  for (uint32_t i = 0; i < count; i++, source += 3, bgrx += 4) {
    bgrx[0] = source[2];
    bgrx[1] = source[1];
    bgrx[2] = source[0];
    bgrx[3] = 0;
  }
}

// Tile by tile along the row; a tile of older settings still shows.
void TiledPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const {
  const uint32_t row = y / tileSize;
  const uint32_t end = x + count;
  while (x < end) {
    const uint32_t column = x / tileSize;
    // Ends at the tile's edge or the run's end, so that one copy never crosses tiles.
    const uint32_t tileEnd = (column + 1) * tileSize < end ? (column + 1) * tileSize : end;
    const uint8_t* tile = tiles_.tilePixels(column, row);
    if (tile) {
      memcpy(bgrx, tile + (y % tileSize) * PreviewTiles::tileRowBytes + (x % tileSize) * 4,
             size_t(tileEnd - x) * 4);
    } else {
      source_.readRow(x, y, tileEnd - x, bgrx);
    }
    bgrx += size_t(tileEnd - x) * 4;
    x = tileEnd;
  }
}
