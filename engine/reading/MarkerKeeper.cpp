#include "engine/reading/MarkerKeeper.h"

#include <string.h>

#include <jerror.h>

#include <algorithm>
#include <initializer_list>

#include "engine/codec/CodecErrors.h"

namespace {

// The source's next bytes into `into` (null: skipped). The module's sources
// never suspend: at the end of the data the library's stdio source supplies
// a fake end-of-image marker, as it does for its own marker reader.
void readSourceBytes(j_decompress_ptr codec, JOCTET* into, size_t count) {
  jpeg_source_mgr* source = codec->src;
  while (count > 0) {
    if (source->bytes_in_buffer == 0 && !source->fill_input_buffer(codec))
      abortCodec(reinterpret_cast<j_common_ptr>(codec), JERR_CANT_SUSPEND);
    const size_t step = std::min(count, source->bytes_in_buffer);
    if (into) {
      memcpy(into, source->next_input_byte, step);
      into += step;
    }
    source->next_input_byte += step;
    source->bytes_in_buffer -= step;
    count -= step;
  }
}

}  // namespace

void MarkerKeeper::install(j_decompress_ptr codec) {
  codec->client_data = this;
  for (int marker : {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13})
    jpeg_set_marker_processor(codec, marker, keepMarker);
  jpeg_set_marker_processor(codec, JPEG_COM, keepMarker);
}

jpeg_saved_marker_ptr MarkerKeeper::newEntry(j_decompress_ptr codec, unsigned length) {
  const unsigned kept = length <= left_ ? length : 0;
  left_ -= kept;
  // From the image pool, as the library keeps its saved markers: freed with
  // the decompressor on every path.
  auto* entry = static_cast<jpeg_saved_marker_ptr>(codec->mem->alloc_large(
      reinterpret_cast<j_common_ptr>(codec), JPOOL_IMAGE, sizeof(jpeg_marker_struct) + kept));
  entry->next = nullptr;
  entry->marker = static_cast<UINT8>(codec->unread_marker);
  entry->original_length = length;
  entry->data_length = kept;
  entry->data = reinterpret_cast<JOCTET*>(entry + 1);
  if (last_) {
    last_->next = entry;
  } else {
    codec->marker_list = entry;
  }
  last_ = entry;
  return entry;
}

// The library calls this with the marker code read and its length next.
boolean MarkerKeeper::keepMarker(j_decompress_ptr codec) {
  auto* keeper = static_cast<MarkerKeeper*>(codec->client_data);
  JOCTET lengthBytes[2];
  readSourceBytes(codec, lengthBytes, 2);
  const unsigned length = unsigned(lengthBytes[0]) << 8 | lengthBytes[1];
  if (length < 2) abortCodec(reinterpret_cast<j_common_ptr>(codec), JERR_BAD_LENGTH);
  // The list starts afresh with every header the library reads.
  if (!codec->marker_list) keeper->last_ = nullptr;
  jpeg_saved_marker_ptr entry = keeper->newEntry(codec, length - 2);
  readSourceBytes(codec, entry->data_length ? entry->data : nullptr, length - 2);
  return TRUE;
}
