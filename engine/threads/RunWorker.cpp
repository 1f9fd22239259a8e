#include "engine/threads/RunWorker.h"

#include <utility>

#include "support/ErrorCodes.h"

void RunWorker::start(std::function<void()> work) {
  wait();
  work_ = std::move(work);
  if (thread_.startWorkers(1, threadMain, this) != 1) {
    work_ = nullptr;
    throw errNoMemory;
  }
  started_ = true;
}

void RunWorker::wait() {
  if (!started_) return;
  thread_.waitAll();
  started_ = false;
  work_ = nullptr;
}

unsigned __stdcall RunWorker::threadMain(void* self) {
  static_cast<RunWorker*>(self)->work_();
  return 0;
}
