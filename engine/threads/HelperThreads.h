// The threads that help the calling one with one piece of work, all joined by
// their owner on every path before the work's shared data goes. They are
// parked threads of the pool while a call into the module has it open
// (engine/threads/HelperPool.h), or threads made for this work alone. A helper starts
// only on a processor that no other working thread of the process holds: the
// sizing engine's workers each hold one for as long as they run, and every
// helper holds one. More threads than processors would not finish the work
// sooner, and each would wait for a time slice before it saw an abandon.
// Fewer start when no processor is spare or the system can make no more; the
// calling thread then does their share.
#pragma once

#include <windows.h>

#include "engine/threads/ThreadStart.h"

class HelperThreads {
 public:
  static constexpr unsigned most = MAXIMUM_WAIT_OBJECTS;

  HelperThreads() = default;
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Starts up to `count` more helpers on spare processors, each running
  // entry(context); answers how many started.
  unsigned start(unsigned count, ThreadEntry entry, void* context);
  // Starts up to `count` more threads whether or not a processor is spare,
  // for workers that hold their own (holdProcessor); answers how many started.
  unsigned startWorkers(unsigned count, ThreadEntry entry, void* context);
  // Blocks until every started thread has ended its work.
  void waitAll();
  // Started and not yet waited for.
  unsigned started() const { return made_ + pooled_; }

  // A long-lived worker (one of the sizing engine's) holds a processor from
  // its start to its end, whether or not one was spare.
  static void holdProcessor();
  static void releaseProcessor();
  // Processors held by workers and helpers now.
  static LONG processorsHeld();
  // The machine's processors, at least 1.
  static unsigned processors();

 private:
  unsigned launch(unsigned count, ThreadEntry entry, void* context);
  bool launchPooled(ThreadEntry entry, void* context);

  HANDLE threads_[most] = {};  // made for this work alone
  unsigned made_ = 0;
  unsigned pooled_ = 0;          // on the pool's threads
  HANDLE pooledDone_ = nullptr;  // released once by each pooled task's end
  unsigned heldByHelpers_ = 0;   // processors to give back once joined
};
