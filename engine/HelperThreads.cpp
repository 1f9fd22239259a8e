/*
 * Starts threads into a fixed array of handles, then joins and closes them together; the array
 * holds no more than one WaitForMultipleObjects call accepts.
 */
#include "engine/HelperThreads.h"

#include <process.h>

unsigned HelperThreads::start(unsigned count, unsigned(__stdcall* entry)(void*), void* context) {
  unsigned started = 0;
  for (; started < count && count_ < most; started++) {
    // _beginthreadex rather than CreateThread: the helpers use the C runtime.
    const uintptr_t thread = _beginthreadex(nullptr, 0, entry, context, 0, nullptr);
    if (!thread) break;
    threads_[count_++] = reinterpret_cast<HANDLE>(thread);
  }
  return started;
}

void HelperThreads::waitAll() {
  if (count_ == 0) return;
  WaitForMultipleObjects(count_, threads_, TRUE, INFINITE);
  for (unsigned i = 0; i < count_; i++) CloseHandle(threads_[i]);
  // Lets a later call, the destructor's included, return at once.
  count_ = 0;
}
