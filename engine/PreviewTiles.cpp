// The preview tiles: the image cut at multiples of 32 pixels, so that tile
// edges fall on the whole image's block boundaries, each tile compressed with
// the current settings and decoded into the JPEG pane's pixels.
#include "engine/CompressionJob.h"
#include "engine/TileCodec.h"
#include "support/ErrorCodes.h"

bool CompressionJob::holdsImage(const PixelTarget& target) const {
  return target.bits && target.rowBytes > 0 && target.width >= width && target.height >= height &&
         uint64_t(target.rowBytes) >= uint64_t(target.width) * 4;
}

void CompressionJob::renderTile(uint32_t column, uint32_t row, TileCodec* codec) {
  if (column >= tilesAcross || row >= tilesDown || !view) return;
  const PixelTarget target = view->tileTarget();
  if (!holdsImage(target) || !hasRowLayout()) return;
  const uint32_t x0 = column * tileSize;
  const uint32_t y0 = row * tileSize;
  const uint32_t tileWidth = width - x0 < tileSize ? width - x0 : tileSize;
  const uint32_t tileHeight = height - y0 < tileSize ? height - y0 : tileSize;
  TilePixels tile = {pixels + size_t(y0) * size_t(rowBytes) + size_t(x0) * 3,
                     rowBytes,
                     target.bits + size_t(y0) * size_t(target.rowBytes) + size_t(x0) * 4,
                     target.rowBytes,
                     tileWidth,
                     tileHeight};
  // A region's smoothing is made for this tile alone: the whole-image copy
  // belongs to the run's worker.
  uint8_t smoothedPixels[tileSize * tileSize * 3];
  if (settings().smoothRegion != Both) {
    if (!hasMaskLayout()) throw errParameter;
    smoothedTile(x0, y0, tileWidth, tileHeight, smoothedPixels);
    tile.source = smoothedPixels;
    tile.sourceRowBytes = int32_t(tileSize * 3);
  }
  if (codec) {
    codec->render(tile);
  } else {
    TileCodec own(settings(), gray != 0, tileStream);
    own.render(tile);
  }
  if (view) view->showTile(x0, y0, tileWidth, tileHeight);
}
