// The thread that a dialog run compresses on. One run at a time: start hands
// it the work, wait joins it. The thread never touches a window; what it has
// to say it posts (CompressionRun's poster). It is one of the pool's parked
// threads while a call into the module has the pool open (HelperPool.h), so
// that a run after each change of a setting makes no thread: under Wine a
// made thread took 1.5 to 2.5 ms to begin, 3 % of a smaller file's run on 18
// megapixels.
#pragma once

#include <windows.h>

#include <functional>

#include "engine/threads/HelperThreads.h"

class RunWorker {
 public:
  RunWorker() = default;
  // Joins a thread still running: its owner must have asked it to stop.
  ~RunWorker() { wait(); }
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  // Runs `work` on another thread; `work` must not throw. Throws errNoMemory
  // when no thread can be had; a thread still running is joined first.
  void start(std::function<void()> work);
  // Blocks until the thread has returned; nothing while none runs.
  void wait();
  bool started() const { return started_; }

 private:
  static unsigned __stdcall threadMain(void* self);

  // A worker, not a helper: it holds no processor, as before the pool.
  HelperThreads thread_;
  bool started_ = false;
  std::function<void()> work_;
};
