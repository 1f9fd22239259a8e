// Threads kept parked between the pieces of work of a call into the module,
// so that helpers and workers start and end without a thread being made or
// ended: under Wine each of those is a round trip to its server, and a
// fourteen-band capture paid 2-4 ms to start its helpers and as long again to
// see them end, which an abandon waits for. A scope opened around each call
// into the module lends the pool; the last scope to close ends its threads,
// so that none is left parked in the module's code when the host unloads it.
// Outside every scope (a test, the benchmark) no thread is pooled.
#pragma once

#include <windows.h>

#include "engine/threads/ThreadStart.h"

// One piece of work for a parked thread. Once it has run, the semaphore
// `done` is released once; the task's owner waits for that.
struct PooledTask {
  ThreadEntry entry;
  void* context;
  HANDLE done;
};

// Whether a scope is open: a task given now would find a thread.
bool helperPoolOpen();

// Runs the task on a parked thread, or on a new one kept afterwards; false
// when no scope is open or no thread could be made.
bool runOnPooledThread(const PooledTask& task);

class HelperPoolScope {
 public:
  HelperPoolScope();
  // The last scope waits for the parked threads to end.
  ~HelperPoolScope();
  HelperPoolScope(const HelperPoolScope&) = delete;
  HelperPoolScope& operator=(const HelperPoolScope&) = delete;
};

// Threads the pool holds now, parked or working.
unsigned pooledThreadCount();
