#include "engine/threads/HelperPool.h"

#include <new>
#include <vector>

#include "engine/threads/ThreadStart.h"

namespace {

struct ParkedThread {
  HANDLE thread = nullptr;
  HANDLE wake = nullptr;  // auto-reset: one task, or the end, per wake
  PooledTask task = {};
  bool quit = false;
};

// The pool of one loaded module: its lock guards every member.
class HelperPool {
 public:
  HelperPool() { InitializeCriticalSection(&lock_); }
  // The module's statics go at its unload, when no scope is open.
  ~HelperPool() { DeleteCriticalSection(&lock_); }

  void open() {
    EnterCriticalSection(&lock_);
    scopes_++;
    LeaveCriticalSection(&lock_);
  }
  void close();
  bool run(const PooledTask& task);
  bool isOpen() {
    EnterCriticalSection(&lock_);
    const bool open = scopes_ > 0;
    LeaveCriticalSection(&lock_);
    return open;
  }
  unsigned threadCount() {
    EnterCriticalSection(&lock_);
    const unsigned count = unsigned(all_.size());
    LeaveCriticalSection(&lock_);
    return count;
  }

 private:
  static unsigned __stdcall parkedMain(void* context);
  ParkedThread* takeIdle();
  void park(ParkedThread* parked);

  CRITICAL_SECTION lock_;
  unsigned scopes_ = 0;
  std::vector<ParkedThread*> all_;
  std::vector<ParkedThread*> idle_;
};

HelperPool& pool() {
  static HelperPool instance;
  return instance;
}

unsigned __stdcall HelperPool::parkedMain(void* context) {
  auto* parked = static_cast<ParkedThread*>(context);
  for (;;) {
    WaitForSingleObject(parked->wake, INFINITE);
    if (parked->quit) return 0;
    const PooledTask task = parked->task;
    task.entry(task.context);
    // Parked before the owner hears of it, so that the owner's next work
    // finds this thread idle; the task was copied, as the next may overwrite it.
    pool().park(parked);
    ReleaseSemaphore(task.done, 1, nullptr);
  }
}

void HelperPool::park(ParkedThread* parked) {
  EnterCriticalSection(&lock_);
  // idle_ has room for every thread: reserved as each is made.
  idle_.push_back(parked);
  LeaveCriticalSection(&lock_);
}

// With the lock held.
ParkedThread* HelperPool::takeIdle() {
  if (!idle_.empty()) {
    ParkedThread* parked = idle_.back();
    idle_.pop_back();
    return parked;
  }
  auto* parked = new (std::nothrow) ParkedThread;
  if (!parked) return nullptr;
  try {
    all_.reserve(all_.size() + 1);
    idle_.reserve(all_.size() + 1);
  } catch (const std::bad_alloc&) {
    delete parked;
    return nullptr;
  }
  parked->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  parked->thread = parked->wake ? startThread(parkedMain, parked) : nullptr;
  if (!parked->thread) {
    if (parked->wake) CloseHandle(parked->wake);
    delete parked;
    return nullptr;
  }
  all_.push_back(parked);
  return parked;
}

bool HelperPool::run(const PooledTask& task) {
  EnterCriticalSection(&lock_);
  ParkedThread* parked = scopes_ ? takeIdle() : nullptr;
  if (parked) {
    parked->task = task;
    SetEvent(parked->wake);
  }
  LeaveCriticalSection(&lock_);
  return parked != nullptr;
}

// Every task has been waited for by its owner before the last scope closes,
// so every thread is parked or about to be: each is woken to end.
void HelperPool::close() {
  std::vector<ParkedThread*> ending;
  EnterCriticalSection(&lock_);
  if (--scopes_ == 0) {
    ending.swap(all_);
    idle_.clear();
    for (ParkedThread* parked : ending) {
      parked->quit = true;
      SetEvent(parked->wake);
    }
  }
  LeaveCriticalSection(&lock_);
  for (ParkedThread* parked : ending) {
    WaitForSingleObject(parked->thread, INFINITE);
    CloseHandle(parked->thread);
    CloseHandle(parked->wake);
    delete parked;
  }
}

}  // namespace

bool runOnPooledThread(const PooledTask& task) { return pool().run(task); }

bool helperPoolOpen() { return pool().isOpen(); }

HelperPoolScope::HelperPoolScope() { pool().open(); }

HelperPoolScope::~HelperPoolScope() { pool().close(); }

unsigned pooledThreadCount() { return pool().threadCount(); }
