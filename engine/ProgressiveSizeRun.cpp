/*
 * Works out on a worker thread how many bytes a JPEG stream would take as a progressive file. The
 * constructor copies the stream, start launches the thread, and the thread reads the coefficients
 * back, sizes them and fills the caller's answer. That answer must stay alive until wait or
 * abandon has returned.
 */
#include "engine/ProgressiveSizeRun.h"

#include <process.h>

#include <new>

#include "engine/ProgressiveSize.h"
#include "engine/StreamCoefficients.h"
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

void ProgressiveSizeRun::start(unsigned threads, SizingAnswer* answer, HWND window, UINT message,
                               WPARAM wParam, LPARAM lParam) {
  threads_ = threads < 1 ? 1 : threads;
  // Everything the thread reads is stored before it is created, since it may run at once.
  answer_ = answer;
  window_ = window;
  message_ = message;
  wParam_ = wParam;
  lParam_ = lParam;
  // _beginthreadex rather than CreateThread: the thread uses the C runtime.
  const uintptr_t thread = _beginthreadex(nullptr, 0, threadMain, this, 0, nullptr);
  if (!thread) throw errNoMemory;
  thread_.reset(reinterpret_cast<HANDLE>(thread));
}

unsigned __stdcall ProgressiveSizeRun::threadMain(void* context) {
  auto* run = static_cast<ProgressiveSizeRun*>(context);
  run->answer();
  // Posted after the answer is complete, and even for an abandoned run, so the message can still
  // arrive after abandon returns.
  if (run->window_) PostMessageA(run->window_, run->message_, run->wParam_, run->lParam_);
  return 0;
}

void ProgressiveSizeRun::answer() {
  try {
    const StreamCoefficients coefficients(stream_.data(), stream_.size(), &abandoned_);
    answer_->bytes = progressiveFileSize(coefficients.planes(), shape_, settings_, metadata_,
                                         threads_, &abandoned_);
    answer_->state = TrialState::measured;
    return;
  } catch (ErrorCode code) {
    answer_->error = code;
  } catch (const std::bad_alloc&) {
    answer_->error = errNoMemory;
  }
  // Any exception once the flag is set counts as abandoned, but a size finished before the flag
  // was noticed stays measured.
  answer_->state = abandoned_ ? TrialState::abandoned : TrialState::failed;
}

void ProgressiveSizeRun::abandon() {
  InterlockedExchange(&abandoned_, 1);
  wait();
}

void ProgressiveSizeRun::wait() {
  if (!thread_.valid()) return;
  WaitForSingleObject(thread_.get(), INFINITE);
  thread_.close();
}
