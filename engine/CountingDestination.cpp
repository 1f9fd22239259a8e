/*
 * Measures a compressed stream without keeping it: each full block is added to the job's count and
 * its buffer reused, and the remainder is added at the end. A stream of 10000 bytes is counted as
 * 4096, 4096 and 1808.
 */
#include "engine/CountingDestination.h"

#include "engine/CompressionJob.h"

namespace {

struct CountingDestination {
  // Has to stay first, since cinfo->dest is cast straight to this struct.
  BlockDestination block;
  CompressionJob* job;
  bool pausesRun;
};

CountingDestination* countingDestination(j_compress_ptr cinfo) {
  return reinterpret_cast<CountingDestination*>(cinfo->dest);
}

CompressionJob* jobOf(j_compress_ptr cinfo) { return countingDestination(cinfo)->job; }

boolean countFullBlock(j_compress_ptr cinfo) {
  jobOf(cinfo)->addOutputBytes(static_cast<uint32_t>(destinationBlockSize));
  rewindBlock(cinfo);
  // Last, because the pause may leave through the library's error exit instead of returning.
  if (countingDestination(cinfo)->pausesRun) jobOf(cinfo)->pauseEstimate(cinfo, RunWork::output);
  return TRUE;
}

// Called by jpeg_finish_compress. A stream of exactly k blocks leaves the last
// block empty here: it was counted when it filled.
void countLastBlock(j_compress_ptr cinfo) {
  const size_t count = filledBytes(cinfo);
  if (count != 0) jobOf(cinfo)->addOutputBytes(static_cast<uint32_t>(count));
}

}  // namespace

void installCountingDestination(j_compress_ptr cinfo, CompressionJob* job, bool pausesRun) {
  auto* destination = reinterpret_cast<CountingDestination*>(
      installBlockDestination(cinfo, sizeof(CountingDestination), countFullBlock, countLastBlock));
  destination->job = job;
  destination->pausesRun = pausesRun;
}
