/*
 * Passes each filled block of compressed output to a CompressionRun, then rewinds the block for
 * reuse; both callbacks find the run again through cinfo->dest.
 */
#include "engine/job/CountingDestination.h"

#include "engine/job/CompressionRun.h"

namespace {

struct CountingDestination {
  // Must stay the first member: cinfo->dest is cast straight back to this struct.
  BlockDestination block;
  CompressionRun* run;
  bool stoppable;
};

CountingDestination* countingDestination(j_compress_ptr cinfo) {
  return reinterpret_cast<CountingDestination*>(cinfo->dest);
}

boolean countFullBlock(j_compress_ptr cinfo) {
  CountingDestination* destination = countingDestination(cinfo);
  destination->run->addOutput(destination->block.block, destinationBlockSize);
  rewindBlock(cinfo);
  // Comes last because a requested stop leaves by throwing: by then the block's bytes are counted.
  if (destination->stoppable) destination->run->checkpoint(cinfo);
  return TRUE;
}

// Called by jpeg_finish_compress. A stream of exactly k blocks leaves the last
// block empty here: it was counted when it filled.
void countLastBlock(j_compress_ptr cinfo) {
  CountingDestination* destination = countingDestination(cinfo);
  const size_t count = filledBytes(cinfo);
  if (count != 0) destination->run->addOutput(destination->block.block, count);
}

}  // namespace

void installCountingDestination(j_compress_ptr cinfo, CompressionRun* run, bool stoppable) {
  auto* destination = reinterpret_cast<CountingDestination*>(
      installBlockDestination(cinfo, sizeof(CountingDestination), countFullBlock, countLastBlock));
  // Both fields must be set before the library starts writing, since countFullBlock reads them.
  destination->run = run;
  destination->stoppable = stoppable;
}
