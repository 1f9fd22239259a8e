/*
 * Passes a worker's posts to the thread that takes them, in the order they were made, through a
 * locked queue and an event. The poster captures this view, so the view must outlive it.
 */
#include "bench/BenchView.h"

BenchView::BenchView(uint32_t width, uint32_t height)
    : paneWidth_(width + 7), paneHeight_(height + 7) {
  pane_.assign(size_t(paneWidth_) * paneHeight_ * 4, 0);
  InitializeCriticalSection(&lock_);
  ready_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

BenchView::~BenchView() {
  CloseHandle(ready_);
  DeleteCriticalSection(&lock_);
}

RunPoster BenchView::runPoster() {
  return [this](RunEvent event, uint32_t serial) {
    EnterCriticalSection(&lock_);
    posts_.push_back({event, serial});
    LeaveCriticalSection(&lock_);
    SetEvent(ready_);
  };
}

std::pair<RunEvent, uint32_t> BenchView::take() {
  // The queue is checked before each wait, since the auto-reset event may be set just once for
  // several posts.
  for (;;) {
    EnterCriticalSection(&lock_);
    if (!posts_.empty()) {
      const std::pair<RunEvent, uint32_t> post = posts_.front();
      posts_.pop_front();
      LeaveCriticalSection(&lock_);
      return post;
    }
    LeaveCriticalSection(&lock_);
    WaitForSingleObject(ready_, INFINITE);
  }
}

PixelTarget BenchView::tileTarget() {
  return PixelTarget{pane_.data(), int32_t(paneWidth_ * 4), paneWidth_, paneHeight_};
}
