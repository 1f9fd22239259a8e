#include "engine/preview/TileDestination.h"

#include "engine/preview/TileStream.h"

namespace {

// The block destination with the stream it appends to.
struct TileDestination {
  BlockDestination block;
  TileStream* stream;
};

void appendFilled(j_compress_ptr cinfo, size_t count) {
  auto* destination = reinterpret_cast<TileDestination*>(cinfo->dest);
  destination->stream->append(destination->block.block, count);
}

boolean appendFullBlock(j_compress_ptr cinfo) {
  appendFilled(cinfo, destinationBlockSize);
  rewindBlock(cinfo);
  return TRUE;
}

// Called by jpeg_finish_compress with the end of the stream in the block.
void appendLastBlock(j_compress_ptr cinfo) {
  const size_t count = filledBytes(cinfo);
  if (count != 0) appendFilled(cinfo, count);
}

}  // namespace

void installTileDestination(j_compress_ptr cinfo, TileStream* stream) {
  auto* destination = reinterpret_cast<TileDestination*>(
      installBlockDestination(cinfo, sizeof(TileDestination), appendFullBlock, appendLastBlock));
  destination->stream = stream;
}
