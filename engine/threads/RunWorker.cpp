/*
 * start fills work_ and sets wake_, threadMain runs it and sets done_, and wait then empties it.
 * busy_ has no lock, so calls must not overlap.
 */
#include "engine/threads/RunWorker.h"

#include <utility>

#include "engine/threads/ThreadStart.h"
#include "support/ErrorCodes.h"

RunWorker::~RunWorker() {
  wait();
  if (thread_) {
    // Set before the wake, so that the thread returns instead of calling an empty work_.
    InterlockedExchange(&ending_, 1);
    SetEvent(wake_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  if (wake_) CloseHandle(wake_);
  if (done_) CloseHandle(done_);
}

void RunWorker::start(std::function<void()> work) {
  wait();
  if (!thread_) {
    if (!wake_) wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!done_) done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!wake_ || !done_) throw errNoMemory;
    thread_ = startThread(threadMain, this);
    if (!thread_) throw errNoMemory;
  }
  work_ = std::move(work);
  // Still set from the previous work, it would let wait return too early.
  ResetEvent(done_);
  busy_ = true;
  // The event orders the work's hand-over before the thread reads it.
  SetEvent(wake_);
}

void RunWorker::wait() {
  if (!busy_) return;
  WaitForSingleObject(done_, INFINITE);
  busy_ = false;
  // Whatever the work captured is destroyed here, on the waiting thread.
  work_ = nullptr;
}

unsigned __stdcall RunWorker::threadMain(void* self) {
  auto* worker = static_cast<RunWorker*>(self);
  for (;;) {
    WaitForSingleObject(worker->wake_, INFINITE);
    if (InterlockedCompareExchange(&worker->ending_, 0, 0)) return 0;
    worker->work_();
    SetEvent(worker->done_);
  }
}
