/*
 * Claims the items of a batch through one shared counter and answers each through a kept transform
 * or its pixels. The constructor readies the stores and the finished event, start sets the threads
 * going, and wait or abandon joins them. The event follows the last answer, not the last thread's
 * end, so only a join shows that the workers are gone.
 */
#include "engine/sizing/SizingRun.h"

#include <new>

#include "engine/threads/HelperThreads.h"
#include "support/ErrorCodes.h"

namespace {

volatile LONG liveWorkerCount = 0;

}  // namespace

uint64_t WorkerStores::bytesHeld() const {
  uint64_t total = 0;
  for (const CoefficientStore& store : stores) total += store.bytes();
  if (carried.transform) total += carried.transform->bytes();
  for (const std::unique_ptr<CapturedTransform>& spare : carried.spare) total += spare->bytes();
  return total;
}

// The event is manual-reset and starts signalled for an empty batch, where no answer would ever
// set it. Without the caller's stores no transform is carried in or out.
SizingRun::SizingRun(const SizingSource& source, const SizingRequestItem* items,
                     SizingAnswer* answers, size_t count, WorkerStores* stores,
                     TransformSharing sharing, uint64_t transformBudget)
    : source_(source),
      items_(items),
      answers_(answers),
      count_(LONG(count)),
      transforms_(source, items, count, stores ? &stores->carried : nullptr, sharing,
                  transformBudget),
      remaining_(LONG(count)),
      finished_(CreateEventA(nullptr, TRUE, count == 0, nullptr)) {
  if (!finished_.get()) throw errNoMemory;
  if (!stores) ownStores_.reset(new (std::nothrow) WorkerStores);
  stores_ = stores ? stores : ownStores_.get();
  if (!stores_) throw errNoMemory;
}

SizingRun::~SizingRun() { abandon(); }

LONG SizingRun::liveWorkers() { return InterlockedCompareExchange(&liveWorkerCount, 0, 0); }

// The clamp keeps each worker's number within the stores array. That numbering is not reset, so a
// run is started once.
void SizingRun::start(unsigned workers, HWND window, UINT message, LPARAM tag) {
  window_ = window;
  message_ = message;
  tag_ = tag;
  if (workers < 1) workers = 1;
  if (workers > mostWorkers) workers = mostWorkers;
  // Counted before they start, so that no worker's end is seen before its start.
  InterlockedExchangeAdd(&liveWorkerCount, LONG(workers));
  const unsigned started = threads_.startWorkers(workers, workerMain, this);
  // With 8 asked for and 5 started, this takes back 3.
  InterlockedExchangeAdd(&liveWorkerCount, -LONG(workers - started));
  if (started == 0) work(stores_->stores[0]);
}

unsigned __stdcall SizingRun::workerMain(void* context) {
  auto* run = static_cast<SizingRun*>(context);
  // Each worker its own store, by the order in which they start.
  const LONG worker = InterlockedIncrement(&run->nextWorker_) - 1;
  HelperThreads::holdProcessor();
  run->work(run->stores_->stores[worker]);
  HelperThreads::releaseProcessor();
  InterlockedDecrement(&liveWorkerCount);
  return 0;
}

void SizingRun::work(CoefficientStore& store) {
  for (;;) {
    // Each worker's last claim overshoots: 3 items and 2 workers leave the counter at 5.
    const LONG index = InterlockedIncrement(&next_) - 1;
    if (index >= count_) return;
    answerNext(index, store);
  }
}

void SizingRun::answerNext(LONG index, CoefficientStore& store) {
  SizingAnswer& answer = answers_[index];
  // An abandoned item is still answered and counted down, or the event would never be set.
  if (abandoned_) {
    answer.state = TrialState::abandoned;
  } else {
    bool captured = false;
    const CapturedTransform* transform =
        transforms_.transformFor(size_t(index), &abandoned_, &captured);
    runSizingTrial(source_, items_[index], &answer, &abandoned_, store, transform);
    answer.capturedTransform = captured && transform;
    // Only after the trial, as this may release the transform it reads.
    transforms_.itemDone(size_t(index));
  }
  // Posted before the countdown, so every message is sent before the event is set.
  if (window_) PostMessageA(window_, message_, WPARAM(index), tag_);
  if (InterlockedDecrement(&remaining_) == 0) SetEvent(finished_.get());
}

void SizingRun::wait() { threads_.waitAll(); }

void SizingRun::abandon() {
  stop();
  wait();
}

void measureAll(const SizingSource& source, const SizingRequestItem* items, SizingAnswer* answers,
                size_t count, unsigned workers, WorkerStores* stores) {
  SizingRun run(source, items, answers, count, stores);
  run.start(workers);
  run.wait();
}
