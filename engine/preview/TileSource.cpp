#include "engine/preview/TileSource.h"

#include <string.h>

#include <jerror.h>

#include "engine/codec/CodecErrors.h"
#include "engine/preview/TileStream.h"

namespace {

struct TileSource {
  jpeg_source_mgr pub;
  const TileStream* stream;
  size_t position;  // the first byte of the stream not yet handed over
  JOCTET* buffer;   // sourceBufferSize bytes from the permanent pool
  bool startOfStream;
};

TileSource* tileSource(j_decompress_ptr cinfo) { return reinterpret_cast<TileSource*>(cinfo->src); }

// Called by jpeg_read_header at the start of every stream.
void initTileSource(j_decompress_ptr cinfo) {
  TileSource* source = tileSource(cinfo);
  source->position = 0;
  source->startOfStream = true;
  source->pub.next_input_byte = nullptr;
  source->pub.bytes_in_buffer = 0;
}

// Hands over the next part of the stream. Past its end, a stream that has
// started gets an end-of-image marker, so that the library ends the image with
// what it has (and counts a warning); an empty one is an error.
boolean fillTileBuffer(j_decompress_ptr cinfo) {
  TileSource* source = tileSource(cinfo);
  const size_t left = source->stream->size() - source->position;
  size_t count = left < sourceBufferSize ? left : sourceBufferSize;
  if (count != 0) {
    memcpy(source->buffer, source->stream->data() + source->position, count);
    source->position += count;
  } else {
    if (source->startOfStream) abortCodec(reinterpret_cast<j_common_ptr>(cinfo), JERR_INPUT_EMPTY);
    cinfo->err->msg_code = JWRN_JPEG_EOF;
    cinfo->err->emit_message(reinterpret_cast<j_common_ptr>(cinfo), -1);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = count;
  source->startOfStream = false;
  return TRUE;
}

// Skips a marker's data the library does not want: through as many fills as
// the data spans, so that a skip never needs the data to be in one buffer.
void skipTileData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* pub = cinfo->src;
  size_t left = static_cast<size_t>(count);
  while (left > pub->bytes_in_buffer) {
    left -= pub->bytes_in_buffer;
    fillTileBuffer(cinfo);
  }
  pub->next_input_byte += left;
  pub->bytes_in_buffer -= left;
}

void termTileSource(j_decompress_ptr) {}

}  // namespace

void installTileSource(j_decompress_ptr cinfo, const TileStream* stream) {
  // The permanent pool keeps the record and its buffer for the object's life,
  // so that one object can decode tile after tile.
  auto* source = static_cast<TileSource*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(TileSource)));
  source->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sourceBufferSize));
  source->stream = stream;
  source->position = 0;
  source->startOfStream = true;
  source->pub.next_input_byte = nullptr;
  source->pub.bytes_in_buffer = 0;
  source->pub.init_source = initTileSource;
  source->pub.fill_input_buffer = fillTileBuffer;
  source->pub.skip_input_data = skipTileData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = termTileSource;
  cinfo->src = &source->pub;
}
