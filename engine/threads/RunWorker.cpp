#include "engine/threads/RunWorker.h"

#include <utility>

#include "engine/threads/ThreadStart.h"
#include "support/ErrorCodes.h"

void RunWorker::start(std::function<void()> work) {
  wait();
  work_ = std::move(work);
  thread_ = startThread(threadMain, this);
  if (!thread_) {
    work_ = nullptr;
    throw errNoMemory;
  }
}

void RunWorker::wait() {
  if (!thread_) return;
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
  work_ = nullptr;
}

unsigned __stdcall RunWorker::threadMain(void* self) {
  static_cast<RunWorker*>(self)->work_();
  return 0;
}
