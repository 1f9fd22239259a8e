// A batch of sizing trials on worker threads. The workers share the read-only
// source and the kept transforms of the pixel keys that items share, take
// the trials one at a time in order and each answers into its own slot; they
// never touch a window and only post a message per finished trial when asked
// to. The run owns its threads: it is never destroyed while one still runs.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <memory>

#include "api/Owners.h"
#include "engine/sizing/SharedTransforms.h"
#include "engine/sizing/SizingTrial.h"
#include "engine/threads/HelperThreads.h"
#include "engine/transform/SizingSource.h"

constexpr unsigned mostSizingWorkers = MAXIMUM_WAIT_OBJECTS;

// One coefficient store per worker, kept by whoever runs rounds one after
// another on one source (a search), so that each round's workers find them
// ready, and the transform of the rounds' pixel key.
struct WorkerStores {
  CoefficientStore stores[mostSizingWorkers];
  CarriedTransform carried;

  // The bytes the stores and the kept transforms hold.
  uint64_t bytesHeld() const;
};

// What a caller that measures sets of changes one after another (the
// dialog's costs) keeps for them: the workers' stores and transforms, and the
// capture of the progressive size from the pixels. One set's threads use it
// at a time; the caller replaces or frees it only once they are joined.
struct KeptSetMemory {
  WorkerStores stores;
  CapturedTransform progressive;

  uint64_t bytesHeld() const { return stores.bytesHeld() + progressive.bytes(); }
};

class SizingRun {
 public:
  static constexpr unsigned mostWorkers = mostSizingWorkers;

  // The source, the items, the answers and the stores stay the caller's and
  // must outlive the run; answer i belongs to item i. Without stores the run
  // keeps its own for its workers. `transformBudget`: see SharedTransforms.
  // Throws errNoMemory.
  SizingRun(const SizingSource& source, const SizingRequestItem* items, SizingAnswer* answers,
            size_t count, WorkerStores* stores = nullptr,
            TransformSharing sharing = TransformSharing::whenItPays, uint64_t transformBudget = 0);
  // Abandons what still runs and waits for every worker.
  ~SizingRun();
  SizingRun(const SizingRun&) = delete;
  SizingRun& operator=(const SizingRun&) = delete;

  // Starts up to `workers` threads (at least one). After each finished trial
  // a worker posts `message` with the trial's index as wParam and `tag` as
  // lParam to `window`, when one is given. When no thread can be made at all, the trials run on
  // the calling thread before start returns.
  void start(unsigned workers, HWND window = nullptr, UINT message = 0, LPARAM tag = 0);
  // Signalled once every trial is answered, or abandoned.
  HANDLE finishedEvent() const { return finished_.get(); }
  bool finished() const { return WaitForSingleObject(finished_.get(), 0) == WAIT_OBJECT_0; }
  // Blocks until every worker has ended.
  void wait();
  // Stops every trial at its next row or block and waits for the workers to
  // end: once it returns no worker of the run is left.
  void abandon();
  // Asks every trial to stop at its next row or block, without waiting.
  void stop() { InterlockedExchange(&abandoned_, 1); }
  unsigned workersStarted() const { return threads_.started(); }

  // Worker threads of every run in the process that have not ended yet; only
  // ever changed and read with interlocked operations.
  static LONG liveWorkers();

 private:
  static unsigned __stdcall workerMain(void* context);
  void work(CoefficientStore& store);
  void answerNext(LONG index, CoefficientStore& store);

  const SizingSource& source_;
  const SizingRequestItem* items_;
  SizingAnswer* answers_;
  LONG count_;
  HWND window_ = nullptr;
  UINT message_ = 0;
  LPARAM tag_ = 0;
  volatile LONG next_ = 0;
  volatile LONG nextWorker_ = 0;
  std::unique_ptr<WorkerStores> ownStores_;
  WorkerStores* stores_ = nullptr;
  SharedTransforms transforms_;
  volatile LONG remaining_;
  volatile LONG abandoned_ = 0;
  OwnedHandle finished_;
  HelperThreads threads_;
};

// The whole batch on `workers` threads, waited for on the calling thread.
void measureAll(const SizingSource& source, const SizingRequestItem* items, SizingAnswer* answers,
                size_t count, unsigned workers, WorkerStores* stores = nullptr);
