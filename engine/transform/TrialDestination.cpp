#include "engine/transform/TrialDestination.h"

#include <jerror.h>

#include "engine/codec/CodecErrors.h"

namespace {

struct TrialDestination {
  BlockDestination block;
  TrialOutput* output;
  jpeg_progress_mgr progress;
};

TrialOutput* outputOf(j_compress_ptr cinfo) {
  return reinterpret_cast<TrialDestination*>(cinfo->dest)->output;
}

void handOn(j_compress_ptr cinfo, size_t count) {
  TrialOutput* output = outputOf(cinfo);
  // A count that would wrap stays at the largest value instead.
  output->bytes = count > UINT32_MAX - output->bytes ? UINT32_MAX : output->bytes + uint32_t(count);
  if (output->kept) output->kept->append(blockDestination(cinfo)->block, count);
}

boolean handOnFullBlock(j_compress_ptr cinfo) {
  // An abandoned trial ends the library's way: the error exit destroys the
  // object and throws (the caller knows it abandoned and ignores the code).
  if (*outputOf(cinfo)->abandoned)
    abortCodec(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE);
  handOn(cinfo, destinationBlockSize);
  rewindBlock(cinfo);
  return TRUE;
}

// Called by jpeg_finish_compress; a stream of exactly k blocks leaves nothing.
void handOnLastBlock(j_compress_ptr cinfo) {
  const size_t count = filledBytes(cinfo);
  if (count != 0) handOn(cinfo, count);
}

// The library calls the monitor once per scan line written and once per iMCU
// row of every later pass (jcapistd.c, jcapimin.c): a pass that writes no
// bytes, as the statistics passes of optimised progressive scans, stops there.
void stopWhenAbandoned(j_common_ptr cinfo) {
  if (*outputOf(reinterpret_cast<j_compress_ptr>(cinfo))->abandoned)
    abortCodec(cinfo, JERR_FILE_WRITE);
}

}  // namespace

void installTrialDestination(j_compress_ptr cinfo, TrialOutput* output) {
  auto* destination = reinterpret_cast<TrialDestination*>(
      installBlockDestination(cinfo, sizeof(TrialDestination), handOnFullBlock, handOnLastBlock));
  destination->output = output;
  destination->progress = jpeg_progress_mgr();
  destination->progress.progress_monitor = stopWhenAbandoned;
  cinfo->progress = &destination->progress;
}
