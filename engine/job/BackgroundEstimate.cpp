// The dialog run: the whole image is compressed on a worker thread, on the
// settings as they were when the run started and on the host's pixels, which
// do not change while the dialog is open. The worker keeps the stream it
// makes, posts its progress at most ten times a second and posts its end; it
// never touches a window. On the dialog's thread the job's three flags are
// the protocol: a changed setting or "OK"/"Cancel" only mark the job and ask
// the worker to stop at its next row, and the run's end, taken over when its
// post arrives, hands over by posting a message instead of calling anything.
#include <stdlib.h>

#include <new>

#include "engine/job/CompressionJob.h"
#include "engine/job/LosslessCopy.h"
#include "support/ErrorCodes.h"

void CompressionJob::requestClose() {
  closeRequested = 1;
  if (running && dialogRun_) {
    dialogRun_->requestStop(RunStop::close);
  } else if (view) {
    view->postFinishDialog(0);
  }
}

void CompressionJob::startDialogRun() {
  std::unique_ptr<CompressionRun> run(new (std::nothrow) CompressionRun(
      settings(), metadata, RunOutput::countAndKeep, nextSerial_++));
  if (!run) throw errNoMemory;
  run->kept.reset(new (std::nothrow) FinishedStream(settings(), metadata.choice));
  if (!run->kept) throw errNoMemory;
  if (view) run->poster = view->runPoster();
  // The flag is the dialog thread's; the worker learns it through its run.
  run->smoothedPending = smoothedStale != 0;
  smoothedStale = 0;
  run->copiesCoefficients = lossless && losslessSource;
  if (view) view->runStarting();
  CompressionRun& lent = *run;
  dialogRun_ = std::move(run);
  try {
    worker_.start([this, &lent] { compressOnWorker(lent); });
  } catch (ErrorCode) {
    smoothedStale = lent.smoothedPending ? 1 : smoothedStale;
    dialogRun_.reset();
    throw;
  }
  if (view) view->runStarted();
}

// On the worker: the blend (for a region), the sample, then the whole image.
// Whatever happens is written into the run and posted; nothing is thrown.
void CompressionJob::compressOnWorker(CompressionRun& run) {
  try {
    const uint8_t* source = pixels;
    if (!hasRowLayout()) throw errParameter;
    if (run.copiesCoefficients) {
      copyCoefficientsForRun(losslessSource->data(), losslessSource->size(), run);
      run.bytesConsumed.store(rawSize);
      run.completed = true;
      if (run.poster) run.poster(RunEvent::ended, run.serial);
      return;
    }
    // The option costs that follow a completed run lend the blurred copy to
    // their trials of the other regions: made here, once, it costs the
    // dialog's thread nothing when they start.
    if (mask) blurredSource();
    if (run.settings.smallerFile) {
      compressTunedImage(run, true);
      run.completed = true;
      if (run.poster) run.poster(RunEvent::ended, run.serial);
      return;
    }
    if (run.settings.smoothRegion != Both) {
      source = smoothedFor(run.settings, run.smoothedPending, &run);
      run.smoothedPending = false;
    }
    run.sampledSize.store(sampleEstimate(run, source));
    run.reportProgress();
    compressWholeImage(run, source, true);
    run.completed = true;
  } catch (ErrorCode code) {
    const RunStop why = run.stopRequested();
    // A stop is no failure: its errGeneric came from the run's checkpoint.
    if (why == RunStop::none) run.failure = code;
    run.stopped = why;
  }
  if (run.poster) run.poster(RunEvent::ended, run.serial);
}

void CompressionJob::runProgressed(uint32_t serial) {
  if (!running || !dialogRun_ || dialogRun_->serial != serial) return;
  CompressionRun& run = *dialogRun_;
  bytesWritten = run.bytesWritten.load();
  bytesConsumed = run.bytesConsumed.load();
  sampledSize = run.sampledSize.load();
  run.progressSeen();
  if (view) view->showEstimate();
}

void CompressionJob::runEnded(uint32_t serial) {
  if (!running || !dialogRun_ || dialogRun_->serial != serial) return;
  std::unique_ptr<CompressionRun> run = takeEndedRun();
  // "OK" or "Cancel" meanwhile: the failure is the dialog's end, as asked.
  if (run->failure == errNoMemory && !closeRequested) {
    runFoundNoRoom();
    return;
  }
  if (run->failure != 0) throw run->failure;
  handOver(*run);
}

// Memory is no reason to end the dialog: "OK" still saves, and a save needs
// far less than a dialog run, which holds a copy of the image beside the
// coefficients (at 308 megapixels with Better Image the two alone are 2.8 GB
// of the 4 GB address space, where the host holds the image too). What the
// job keeps between runs goes, each part to be made again when it is needed,
// and the run is tried once more; when that finds no room either, the dialog
// says so and stays open.
void CompressionJob::runFoundNoRoom() {
  if (restartPending) {
    postStartRun();
    return;
  }
  if (!retriedForMemory_) {
    retriedForMemory_ = 1;
    releaseKeptMemory();
    if (view) view->freeKeptMemory();
    postStartRun();
    return;
  }
  if (view) view->runFoundNoRoom();
}

void CompressionJob::releaseKeptMemory() {
  completed_.reset();
  coefficientStore.release();
  tunedScratch.release();
  free(smoothed.release());
  smoothedStale = 1;
  free(blurred.release());
}

// Joins the worker and takes the run back; the job is idle again.
std::unique_ptr<CompressionRun> CompressionJob::takeEndedRun() {
  worker_.wait();
  std::unique_ptr<CompressionRun> run = std::move(dialogRun_);
  running = 0;
  bytesWritten = run->bytesWritten.load();
  bytesConsumed = run->bytesConsumed.load();
  sampledSize = run->sampledSize.load();
  // A blend that was stopped half way must be made again.
  if (run->smoothedPending) smoothedStale = 1;
  return run;
}

// A completed run whose settings are still the job's shows its size and
// keeps its stream; a change or a close asked for meanwhile wins.
void CompressionJob::handOver(CompressionRun& run) {
  // A compressed run that ends after the lossless copy was chosen, or a copy
  // after it was left, is not the file OK writes.
  const bool current = run.completed && sameSettings(run.settings, settings()) &&
                       run.copiesCoefficients == (lossless && losslessSource);
  if (current) completed_ = std::move(run.kept);
  if (run.completed) retriedForMemory_ = 0;
  if (closeRequested) {
    if (view) view->postFinishDialog(0);
  } else if (restartPending || !current) {
    postStartRun();
  } else if (view) {
    view->runCompleted();
  }
}

void CompressionJob::stopRun() {
  if (!dialogRun_) return;
  dialogRun_->requestStop(RunStop::abandon);
  takeEndedRun();
}

const FinishedStream* CompressionJob::completedStream() const {
  if (running || !completed_ || !sameSettings(completed_->settings(), settings())) return nullptr;
  if (!sameChoice(completed_->metadataChoice(), metadata.choice)) return nullptr;
  return completed_.get();
}

std::unique_ptr<FinishedStream> CompressionJob::takeCompletedStream() {
  // OK straight after the lossless copy was chosen, or a setting changed
  // under it: the copy is made now, so that the write copies too.
  if (lossless && losslessSource && !running && !completedStream())
    completed_ =
        copyCoefficients(losslessSource->data(), losslessSource->size(), settings(), metadata);
  if (!completedStream()) return nullptr;
  return std::move(completed_);
}
