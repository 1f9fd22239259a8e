#include "engine/CountingDestination.h"

#include "engine/CompressionJob.h"

namespace {

boolean countFullBlock(j_compress_ptr cinfo) {
  currentJob->addOutputBytes(static_cast<uint32_t>(destinationBlockSize));
  rewindBlock(cinfo);
  return TRUE;
}

// Called by jpeg_finish_compress. A stream of exactly k blocks leaves the last
// block empty here: it was counted when it filled.
void countLastBlock(j_compress_ptr cinfo) {
  const size_t count = filledBytes(cinfo);
  if (count != 0) currentJob->addOutputBytes(static_cast<uint32_t>(count));
}

}  // namespace

void installCountingDestination(j_compress_ptr cinfo) {
  installBlockDestination(cinfo, countFullBlock, countLastBlock);
}
