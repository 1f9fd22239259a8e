#include "engine/progressive/ScanCountDestination.h"

#include "support/ErrorCodes.h"

namespace {

struct ScanCountDestination {
  BlockDestination block;
  ScanCount* count;
};

ScanCount* countOf(j_compress_ptr cinfo) {
  return reinterpret_cast<ScanCountDestination*>(cinfo->dest)->count;
}

void handOn(j_compress_ptr cinfo, size_t bytes) {
  ScanCount* count = countOf(cinfo);
  // Once the counted scans are found the rest needs only counting.
  if (!count->countedStart.found()) count->countedStart.read(blockDestination(cinfo)->block, bytes);
  count->bytes += bytes;
}

boolean handOnFullBlock(j_compress_ptr cinfo) {
  if (countOf(cinfo)->stop.raised()) throw errUserCanceled;
  handOn(cinfo, destinationBlockSize);
  rewindBlock(cinfo);
  return TRUE;
}

// Called by jpeg_finish_compress; a stream of exactly k blocks leaves nothing.
void handOnLastBlock(j_compress_ptr cinfo) {
  const size_t bytes = filledBytes(cinfo);
  if (bytes != 0) handOn(cinfo, bytes);
}

}  // namespace

void installScanCountDestination(j_compress_ptr cinfo, ScanCount* count) {
  auto* destination = reinterpret_cast<ScanCountDestination*>(installBlockDestination(
      cinfo, sizeof(ScanCountDestination), handOnFullBlock, handOnLastBlock));
  destination->count = count;
}
