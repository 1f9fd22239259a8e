// The threads that help the calling one with one piece of work, all joined by
// their owner on every path before the work's shared data goes. Fewer start
// when the system can make no more; the calling thread then does their share.
#pragma once

#include <windows.h>

class HelperThreads {
 public:
  static constexpr unsigned most = MAXIMUM_WAIT_OBJECTS;

  HelperThreads() = default;
  ~HelperThreads() { waitAll(); }
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Starts up to `count` more threads, each running entry(context); answers
  // how many started.
  unsigned start(unsigned count, unsigned(__stdcall* entry)(void*), void* context);
  // Blocks until every started thread has ended.
  void waitAll();

 private:
  HANDLE threads_[most] = {};
  unsigned count_ = 0;
};
