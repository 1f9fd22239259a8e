// Helper threads: parked threads of the pool serve one piece of work after
// another while a scope is open and end with the last scope; helpers start
// only on processors that no worker or helper holds, while workers always
// start.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "engine/threads/HelperPool.h"
#include "engine/threads/HelperThreads.h"

namespace {

struct Seen {
  CRITICAL_SECTION lock;
  std::vector<DWORD> threads;
  volatile LONG runs = 0;
  Seen() { InitializeCriticalSection(&lock); }
  ~Seen() { DeleteCriticalSection(&lock); }
};

unsigned __stdcall noteThread(void* context) {
  auto* seen = static_cast<Seen*>(context);
  EnterCriticalSection(&seen->lock);
  seen->threads.push_back(GetCurrentThreadId());
  LeaveCriticalSection(&seen->lock);
  InterlockedIncrement(&seen->runs);
  Sleep(2);
  return 0;
}

unsigned distinct(std::vector<DWORD> threads) {
  std::sort(threads.begin(), threads.end());
  return unsigned(std::unique(threads.begin(), threads.end()) - threads.begin());
}

unsigned processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

}  // namespace

TEST(HelperThreads, ParkedThreadsServeEachPieceOfWorkAndEndWithTheScope) {
  constexpr int pieces = 6;
  Seen seen;
  unsigned startedEach = 0;
  {
    const HelperPoolScope outer;
    {
      // A nested scope, as two calls into the module at once: the pool stays.
      const HelperPoolScope inner;
    }
    for (int piece = 0; piece < pieces; piece++) {
      HelperThreads workers;
      startedEach = workers.startWorkers(3, noteThread, &seen);
      ASSERT_EQ(startedEach, 3u);
    }
    EXPECT_EQ(seen.runs, LONG(pieces * startedEach)) << "every piece waited for its threads";
    EXPECT_EQ(distinct(seen.threads), startedEach) << "each piece on the same parked threads";
    EXPECT_EQ(pooledThreadCount(), startedEach);
  }
  EXPECT_EQ(pooledThreadCount(), 0u) << "the last scope ended them";
  // Without a scope each piece has threads of its own, none of them kept.
  Seen alone;
  for (int piece = 0; piece < 2; piece++) {
    HelperThreads workers;
    workers.startWorkers(2, noteThread, &alone);
  }
  EXPECT_EQ(alone.runs, 4);
  EXPECT_EQ(pooledThreadCount(), 0u);
}

TEST(HelperThreads, HelpersStartOnlyOnSpareProcessors) {
  const unsigned processors = processorCount();
  ASSERT_EQ(HelperThreads::processorsHeld(), 0);
  const HelperPoolScope pool;
  Seen seen;
  {
    HelperThreads helpers;
    // The calling thread keeps one processor for itself.
    EXPECT_EQ(helpers.start(HelperThreads::most, noteThread, &seen), processors - 1);
    EXPECT_EQ(HelperThreads::processorsHeld(), LONG(processors - 1));
    EXPECT_EQ(helpers.start(1, noteThread, &seen), 0u) << "none is spare";
  }
  EXPECT_EQ(HelperThreads::processorsHeld(), 0) << "joined helpers give theirs back";
  for (unsigned i = 0; i < processors; i++) HelperThreads::holdProcessor();
  {
    HelperThreads helpers, workers;
    EXPECT_EQ(helpers.start(4, noteThread, &seen), 0u);
    EXPECT_EQ(workers.startWorkers(2, noteThread, &seen), 2u) << "workers start regardless";
  }
  for (unsigned i = 0; i < processors; i++) HelperThreads::releaseProcessor();
  EXPECT_EQ(HelperThreads::processorsHeld(), 0);
}
