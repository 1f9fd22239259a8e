// The thread that a dialog run compresses on. One run at a time: start hands
// it the work, wait joins it. The thread never touches a window; what it has
// to say it posts (CompressionRun's poster).
#pragma once

#include <windows.h>

#include <functional>

class RunWorker {
 public:
  RunWorker() = default;
  // Joins a thread still running: its owner must have asked it to stop.
  ~RunWorker() { wait(); }
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  // Runs `work` on a new thread; `work` must not throw. Throws errNoMemory when
  // no thread can be had; a thread still running is joined first.
  void start(std::function<void()> work);
  // Blocks until the thread has returned; nothing while none runs.
  void wait();
  bool started() const { return thread_ != nullptr; }

 private:
  static unsigned __stdcall threadMain(void* self);

  HANDLE thread_ = nullptr;
  std::function<void()> work_;
};
