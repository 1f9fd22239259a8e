#include "engine/RunWorker.h"

#include <utility>

#include "support/ErrorCodes.h"

void RunWorker::start(std::function<void()> work) {
  wait();
  work_ = std::move(work);
  // The C runtime is linked statically and the work allocates only through
  // malloc and new, which CreateThread's threads may use.
  thread_ = CreateThread(nullptr, 0, threadMain, this, 0, nullptr);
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

DWORD WINAPI RunWorker::threadMain(LPVOID self) {
  static_cast<RunWorker*>(self)->work_();
  return 0;
}
