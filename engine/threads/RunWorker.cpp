#include "engine/threads/RunWorker.h"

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

// A 32-bit Windows thread starts with its stack aligned to 4 bytes only, while
// GCC's SSE2 code (the region blend, the blur) keeps 16-byte values on the
// stack and assumes the i386 ABI's 16: the entry realigns it once for all
// that the worker calls.
__attribute__((force_align_arg_pointer)) DWORD WINAPI RunWorker::threadMain(LPVOID self) {
  static_cast<RunWorker*>(self)->work_();
  return 0;
}
