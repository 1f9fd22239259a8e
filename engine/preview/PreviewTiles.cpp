#include "engine/preview/PreviewTiles.h"

#include <new>

#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"
#include "support/ErrorCodes.h"

namespace {

uint32_t tilesCovering(uint32_t side) { return side / tileSize + (side % tileSize ? 1 : 0); }

uint32_t partOfTile(uint32_t side, uint32_t index) {
  const uint32_t start = index * tileSize;
  return side - start < tileSize ? side - start : tileSize;
}

}  // namespace

bool samePixels(const CompressionSettings& a, const CompressionSettings& b) {
  return a.quality == b.quality && a.smoothing == b.smoothing &&
         colourSampling(a) == colourSampling(b) && a.smoothRegion == b.smoothRegion &&
         a.smallerFile == b.smallerFile;
}

PreviewTiles::PreviewTiles(CompressionJob& job)
    : job_(job), across_(tilesCovering(job.width)), down_(tilesCovering(job.height)) {}

PreviewTiles::~PreviewTiles() = default;

uint32_t PreviewTiles::tileWidth(uint32_t column) const { return partOfTile(job_.width, column); }
uint32_t PreviewTiles::tileHeight(uint32_t row) const { return partOfTile(job_.height, row); }

const PreviewTiles::Entry* PreviewTiles::find(uint32_t column, uint32_t row) const {
  const auto found = index_.find(keyOf(column, row));
  return found == index_.end() ? nullptr : entries_[found->second].get();
}

const uint8_t* PreviewTiles::tilePixels(uint32_t column, uint32_t row) const {
  const Entry* entry = find(column, row);
  return entry ? entry->bits : nullptr;
}

bool PreviewTiles::isCurrent(uint32_t column, uint32_t row) const {
  const Entry* entry = find(column, row);
  return entry && samePixels(entry->settings, job_.settings());
}

// The tile's own place, a new one while the cache has room, else the place of
// the tile rendered longest ago.
size_t PreviewTiles::placeFor(uint32_t column, uint32_t row) {
  const auto found = index_.find(keyOf(column, row));
  if (found != index_.end()) return found->second;
  size_t place = entries_.size();
  if (place < capacity) {
    std::unique_ptr<Entry> entry(new (std::nothrow) Entry);
    if (!entry) throw errNoMemory;
    entries_.push_back(std::move(entry));
  } else {
    place = 0;
    for (size_t i = 1; i < entries_.size(); i++) {
      if (entries_[i]->renderedAt < entries_[place]->renderedAt) place = i;
    }
    index_.erase(keyOf(entries_[place]->column, entries_[place]->row));
  }
  entries_[place]->column = column;
  entries_[place]->row = row;
  return place;
}

TileCodec& PreviewTiles::codecFor(const CompressionSettings& settings) {
  if (!codec_ || !samePixels(codecSettings_, settings)) {
    codec_.reset();
    codec_.reset(new (std::nothrow) TileCodec(settings, job_.isGrayImage(), stream_));
    if (!codec_) throw errNoMemory;
    codecSettings_ = settings;
  }
  return *codec_;
}

void PreviewTiles::render(uint32_t column, uint32_t row) {
  if (column >= across_ || row >= down_) throw errParameter;
  const CompressionSettings settings = job_.settings();
  if (!job_.hasRowLayout()) throw errParameter;
  const size_t place = placeFor(column, row);
  Entry& entry = *entries_[place];
  // A failed render leaves no tile that claims settings it does not hold.
  index_.erase(keyOf(column, row));
  const uint32_t x0 = column * tileSize;
  const uint32_t y0 = row * tileSize;
  TilePixels tile = {job_.pixels + size_t(y0) * size_t(job_.rowBytes) + size_t(x0) * 3,
                     job_.rowBytes,
                     entry.bits,
                     tileRowBytes,
                     tileWidth(column),
                     tileHeight(row)};
  // A region's smoothing is made for this tile alone, from the pixels and the
  // mask: the whole-image copy belongs to the run's worker.
  if (settings.smoothRegion != Both) {
    if (!job_.hasMaskLayout()) throw errParameter;
    job_.smoothedTile(x0, y0, tile.width, tile.height, smoothed_, size_t(tileSize) * 3);
    tile.source = smoothed_;
    tile.sourceRowBytes = int32_t(tileSize * 3);
  }
  try {
    codecFor(settings).render(tile);
  } catch (ErrorCode) {
    // A codec that failed part-way cannot be used again.
    codec_.reset();
    throw;
  }
  entry.settings = settings;
  entry.renderedAt = ++renders_;
  index_[keyOf(column, row)] = place;
}

// The codec goes too: it was made for the old pixels' gray or colour.
void PreviewTiles::forgetAll() {
  index_.clear();
  entries_.clear();
  codec_.reset();
}

size_t PreviewTiles::bytesHeld() const {
  return entries_.size() * sizeof(Entry) + stream_.capacity();
}
