#include "engine/threads/HelperThreads.h"

#include "engine/threads/HelperPool.h"

namespace {

// Only ever changed and read with interlocked operations.
volatile LONG heldProcessors = 0;

// Takes up to `wanted` of the processors no worker or helper holds, leaving
// the calling thread's own.
unsigned takeSpareProcessors(unsigned wanted) {
  static const LONG processors = LONG(HelperThreads::processors());
  for (;;) {
    const LONG held = InterlockedCompareExchange(&heldProcessors, 0, 0);
    // The calling thread runs on one whether or not it holds it.
    const LONG spare = processors - 1 - held;
    if (spare <= 0 || wanted == 0) return 0;
    const LONG taken = LONG(wanted) < spare ? LONG(wanted) : spare;
    if (InterlockedCompareExchange(&heldProcessors, held + taken, held) == held)
      return unsigned(taken);
  }
}

}  // namespace

void HelperThreads::holdProcessor() { InterlockedIncrement(&heldProcessors); }

void HelperThreads::releaseProcessor() { InterlockedDecrement(&heldProcessors); }

unsigned HelperThreads::processors() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? unsigned(info.dwNumberOfProcessors) : 1;
}

LONG HelperThreads::processorsHeld() { return InterlockedCompareExchange(&heldProcessors, 0, 0); }

HelperThreads::~HelperThreads() {
  waitAll();
  if (pooledDone_) CloseHandle(pooledDone_);
}

unsigned HelperThreads::start(unsigned count, ThreadEntry entry, void* context) {
  const unsigned room = most - started();
  const unsigned taken = takeSpareProcessors(count < room ? count : room);
  const unsigned launched = launch(taken, entry, context);
  // The processors of helpers that could not start go back at once; the
  // others once their helpers are joined.
  InterlockedExchangeAdd(&heldProcessors, -LONG(taken - launched));
  heldByHelpers_ += launched;
  return launched;
}

unsigned HelperThreads::startWorkers(unsigned count, ThreadEntry entry, void* context) {
  const unsigned room = most - started();
  return launch(count < room ? count : room, entry, context);
}

unsigned HelperThreads::launch(unsigned count, ThreadEntry entry, void* context) {
  unsigned launched = 0;
  for (; launched < count; launched++) {
    if (launchPooled(entry, context)) continue;
    const HANDLE thread = startThread(entry, context);
    if (!thread) break;
    threads_[made_++] = thread;
  }
  return launched;
}

bool HelperThreads::launchPooled(ThreadEntry entry, void* context) {
  if (!helperPoolOpen()) return false;
  if (!pooledDone_) pooledDone_ = CreateSemaphoreA(nullptr, 0, LONG(most), nullptr);
  if (!pooledDone_ || !runOnPooledThread({entry, context, pooledDone_})) return false;
  pooled_++;
  return true;
}

void HelperThreads::waitAll() {
  if (made_) {
    WaitForMultipleObjects(made_, threads_, TRUE, INFINITE);
    for (unsigned i = 0; i < made_; i++) CloseHandle(threads_[i]);
    made_ = 0;
  }
  for (; pooled_ > 0; pooled_--) WaitForSingleObject(pooledDone_, INFINITE);
  InterlockedExchangeAdd(&heldProcessors, -LONG(heldByHelpers_));
  heldByHelpers_ = 0;
}
