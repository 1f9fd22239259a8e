// A thread for one piece of work at a time, parked between them: the dialog
// run's worker, the preview panes' picture thread and the option costs'
// reaper. start hands it the work, wait waits until that work has returned.
// The thread is made at the first start and ends with the object: under Wine
// a thread's start takes the process's virtual-memory lock for its stack,
// which a thread that unmaps tens of megabytes meanwhile holds for
// milliseconds at a time (15 to 30 ms seen on the dialog's thread), so the
// dialog's thread makes none after its first. The thread never touches a
// window; what it has to say it posts.
#pragma once

#include <windows.h>

#include <functional>

class RunWorker {
 public:
  RunWorker() = default;
  // Waits for the work still running (its owner must have asked it to stop)
  // and ends the thread.
  ~RunWorker();
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  // Runs `work` on the thread; `work` must not throw. Throws errNoMemory when
  // no thread can be had; work still running is waited for first.
  void start(std::function<void()> work);
  // Blocks until the work has returned; nothing while none runs.
  void wait();
  // Whether work was started and not yet waited for.
  bool started() const { return busy_; }
  // Whether that work has returned (a wait would not block).
  bool finished() const { return busy_ && WaitForSingleObject(done_, 0) == WAIT_OBJECT_0; }

 private:
  static unsigned __stdcall threadMain(void* self);

  HANDLE thread_ = nullptr;
  HANDLE wake_ = nullptr;  // auto-reset: work or the end is waiting
  HANDLE done_ = nullptr;  // manual-reset: the work has returned
  volatile LONG ending_ = 0;
  bool busy_ = false;
  std::function<void()> work_;
};
