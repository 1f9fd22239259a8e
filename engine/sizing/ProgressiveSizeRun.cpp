/*
 * Computes the byte size of a progressive file on one background thread and leaves it, or an
 * error, in the caller's answer. A constructor fixes where the coefficients come from, start()
 * records where the result goes and launches the thread, and threadMain runs answer() and then
 * posts the message. Both routes end in the same two size functions, chosen by the smaller-file
 * setting, and poll one shared abandon flag.
 */
#include "engine/sizing/ProgressiveSizeRun.h"

#include <new>

#include "engine/progressive/ProgressiveSize.h"
#include "engine/progressive/StreamCoefficients.h"
#include "engine/transform/CapturedTransform.h"
#include "engine/transform/TransformPlanes.h"
#include "engine/tuned/TunedCoding.h"
#include "support/ErrorCodes.h"

ProgressiveSizeRun::ProgressiveSizeRun(const uint8_t* stream, size_t bytes, const ImageShape& shape,
                                       const CompressionSettings& settings,
                                       const MetadataToWrite& metadata)
    : shape_(shape), settings_(settings), metadata_(metadata) {
  try {
    stream_.assign(stream, stream + bytes);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}

ProgressiveSizeRun::ProgressiveSizeRun(const SizingSource& source,
                                       const CompressionSettings& settings,
                                       CapturedTransform* scratch)
    : source_(&source),
      scratch_(scratch),
      shape_(source.shape),
      settings_(settings),
      metadata_(source.metadata) {}

void ProgressiveSizeRun::start(unsigned threads, SizingAnswer* answer, HWND window, UINT message,
                               WPARAM wParam, LPARAM lParam) {
  // Every field is set before the thread is made, as the thread reads them without a lock. A count
  // of 0 becomes 1.
  threads_ = threads < 1 ? 1 : threads;
  answer_ = answer;
  window_ = window;
  message_ = message;
  wParam_ = wParam;
  lParam_ = lParam;
  if (thread_.startWorkers(1, threadMain, this) != 1) throw errNoMemory;
}

unsigned __stdcall ProgressiveSizeRun::threadMain(void* context) {
  auto* run = static_cast<ProgressiveSizeRun*>(context);
  run->answer();
  // Posted last, so whoever receives the message finds the answer already filled in. Without a
  // window, wait() tells when it is.
  if (run->window_) PostMessageA(run->window_, run->message_, run->wParam_, run->lParam_);
  return 0;
}

void ProgressiveSizeRun::answer() {
  try {
    answer_->bytes = source_ ? sizeFromPixels() : sizeFromStream();
    answer_->state = TrialState::measured;
    return;
  } catch (ErrorCode code) {
    answer_->error = code;
  } catch (const std::bad_alloc&) {
    answer_->error = errNoMemory;
  }
  // The flag decides, not the error code: a failure after stop() counts as abandoned, while a size
  // completed despite stop() stays measured.
  answer_->state = abandoned_ ? TrialState::abandoned : TrialState::failed;
}

uint32_t ProgressiveSizeRun::sizeFromStream() {
  const StreamCoefficients coefficients(stream_.data(), stream_.size(), &abandoned_);
  // A smaller file's coefficients are the same in either; its script is the
  // smallest of its candidates.
  if (settings_.smallerFile)
    return tunedProgressiveSize(coefficients.planes(), shape_, settings_, metadata_, threads_,
                                &abandoned_);
  return progressiveFileSize(coefficients.planes(), shape_, settings_, metadata_, threads_,
                             &abandoned_);
}

// The transform is quantised in place: one coefficient set, as a trial's.
uint32_t ProgressiveSizeRun::sizeFromPixels() {
  CapturedTransform own;
  // The local transform stays empty when scratch is lent; otherwise it must outlive the planes
  // made from it below.
  CapturedTransform& transform = scratch_ ? *scratch_ : own;
  if (settings_.smallerFile) {
    const CoefficientPlanes planes =
        captureTunedPlanes(transform, *source_, settings_, threads_, threads_, &abandoned_);
    return tunedProgressiveSize(planes, shape_, settings_, metadata_, threads_, &abandoned_);
  }
  transform.capture(*source_, settings_, &abandoned_, threads_);
  const TransformPlanes planes(transform, shape_, settings_, &abandoned_, threads_);
  return progressiveFileSize(planes.planes(), shape_, settings_, metadata_, threads_, &abandoned_);
}

void ProgressiveSizeRun::abandon() {
  // The flag goes up first, or the wait would last until the whole size is coded. Nothing here
  // lowers it again.
  stop();
  wait();
}

void ProgressiveSizeRun::wait() { thread_.waitAll(); }
