#include "engine/codec/BlockDestination.h"

namespace {

// Called by jpeg_start_compress: a fresh block for every run of the object.
void initBlockDestination(j_compress_ptr cinfo) {
  BlockDestination* destination = blockDestination(cinfo);
  destination->block = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, destinationBlockSize));
  rewindBlock(cinfo);
}

}  // namespace

BlockDestination* installBlockDestination(j_compress_ptr cinfo, size_t recordSize,
                                          boolean (*emptyOutputBuffer)(j_compress_ptr),
                                          void (*termDestination)(j_compress_ptr)) {
  // The permanent pool keeps the record for the object's life, as the library's
  // own destinations do; jpeg_destroy frees it.
  auto* destination = static_cast<BlockDestination*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, recordSize));
  destination->block = nullptr;
  destination->pub.next_output_byte = nullptr;
  destination->pub.free_in_buffer = 0;
  destination->pub.init_destination = initBlockDestination;
  destination->pub.empty_output_buffer = emptyOutputBuffer;
  destination->pub.term_destination = termDestination;
  cinfo->dest = &destination->pub;
  return destination;
}

BlockDestination* blockDestination(j_compress_ptr cinfo) {
  return reinterpret_cast<BlockDestination*>(cinfo->dest);
}

size_t filledBytes(j_compress_ptr cinfo) {
  return destinationBlockSize - cinfo->dest->free_in_buffer;
}

void rewindBlock(j_compress_ptr cinfo) {
  cinfo->dest->next_output_byte = blockDestination(cinfo)->block;
  cinfo->dest->free_in_buffer = destinationBlockSize;
}
