// The dialog run: the whole image is compressed into the counting destination
// in slices of two rows, and between slices the thread's
// messages are pumped, so that the dialog answers while the run is on the
// stack. The job's three flags are the whole protocol with the handlers those
// pumps reach: a changed setting or "OK"/"Cancel" only mark the job, and the
// run, at its next pause, abandons the compressor and hands over by posting a
// message instead of calling anything itself.
#include <jerror.h>

#include "engine/CodecErrors.h"
#include "engine/CompressionJob.h"
#include "engine/EstimateProgress.h"
#include "support/ErrorCodes.h"

namespace {

uint32_t saturatingSum(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

// The longest the dialog should go without a pump: 2 ms, less what the timing
// of the work before it cannot foresee.
constexpr uint32_t pumpGapLimitMicroseconds = 1700;

}  // namespace

void CompressionJob::requestClose() {
  closeRequested = 1;
  if (!running && view) view->postFinishDialog(0);
}

void CompressionJob::pumpMessages() {
  if (view) view->pumpMessages();
  pumpSchedule.pumped();
}

void CompressionJob::estimateInDialog() {
  runStop = RunStop::none;
  if (view) view->runStarted();
  const uint8_t* source = sourceRows();
  if (gray) estimateGrayRow.allocate(width);
  Compressor compressor;
  try {
    setUpCompressor(compressor.get());
    nextSourceRow = source;
    pumpSchedule.start(pumpIntervalMicroseconds, pumpGapLimitMicroseconds);
    while (stepEstimate()) pauseEstimate(compressor.get(), nextSliceWork(compressor.get()));
    EstimateProgress progress;
    installEstimateProgress(compressor.get(), &progress, this);
    jpeg_finish_compress(compressor.get());
  } catch (ErrorCode) {
    // A stop is no failure: its errGeneric came from stopEstimate.
    const RunStop why = runStop;
    if (why == RunStop::none) throw;
    runStop = RunStop::none;
    finishRun();
    announceStop(why);
    return;
  }
  if (view) view->runCompleted();
}

bool CompressionJob::stepEstimate() {
  jpeg_compress_struct* cinfo = activeCompressor;
  if (!cinfo || mode != RunDialog) return false;
  if (cinfo->next_scanline >= cinfo->image_height) return false;
  feedEstimateRow(cinfo);
  if (cinfo->next_scanline < cinfo->image_height) feedEstimateRow(cinfo);
  return true;
}

void CompressionJob::feedEstimateRow(jpeg_compress_struct* cinfo) {
  feedRow(cinfo, estimateGrayRow.get());
  // Three bytes per pixel for gray images too: the readout sets this against
  // rawSize.
  bytesConsumed = saturatingSum(bytesConsumed, saturatingSum(width, saturatingSum(width, width)));
}

RunWork CompressionJob::nextSliceWork(const jpeg_compress_struct* cinfo) const {
  const JDIMENSION first = cinfo->next_scanline;
  const JDIMENSION end = first + 2;
  // The row that completes a group makes the library code the whole group.
  const JDIMENSION group = JDIMENSION(cinfo->max_v_samp_factor) * DCTSIZE;
  for (JDIMENSION row = first; row < end && row < cinfo->image_height; row++) {
    if ((row + 1) % group == 0 || row + 1 == cinfo->image_height) return RunWork::rowGroupSlice;
  }
  return RunWork::slice;
}

void CompressionJob::pauseEstimate(jpeg_compress_struct* cinfo, RunWork next) {
  if (pumpSchedule.dueBefore(next)) pumpMessages();
  // A handler that changed the mode has ended this run under it; nothing is
  // left to hand over to.
  if (!running || mode != RunDialog) stopEstimate(cinfo, RunStop::abandon);
  if (closeRequested) stopEstimate(cinfo, RunStop::close);
  if (restartPending) stopEstimate(cinfo, RunStop::restart);
}

// The library's way to end a run from inside: the error exit destroys the
// compressor and throws errGeneric, which estimateInDialog keeps to itself.
void CompressionJob::stopEstimate(jpeg_compress_struct* cinfo, RunStop why) {
  runStop = why;
  abortCodec(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE);
}

void CompressionJob::announceStop(RunStop why) {
  if (!view) return;
  if (why == RunStop::close) view->postFinishDialog(0);
  if (why == RunStop::restart) view->postStartRun();
}
