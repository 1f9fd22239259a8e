/*
 * Draws a running line on the console from a thread of its own, whose text say() replaces under a
 * mutex and which the destructor wakes through an event, so that ending never waits out a pause.
 */
#include "host/Progress.h"

#include <stdio.h>

#include "host/ConsoleText.h"

namespace {

// Work that ends within this never shows a line.
constexpr DWORD quietMilliseconds = 1000;
constexpr DWORD refreshMilliseconds = 500;

}  // namespace

Progress::Progress(std::string what) : what_(std::move(what)), start_(GetTickCount()) {
  if (progressShown()) thread_ = std::thread([this] { tick(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  SetEvent(stop_.get());
  thread_.join();
  // The join comes first, so that no tick can draw the line again after it is cleared.
  clearProgress();
}

void Progress::say(std::string what) {
  std::lock_guard<std::mutex> lock(mutex_);
  what_ = std::move(what);
}

void Progress::tick() {
  DWORD wait = quietMilliseconds;
  while (WaitForSingleObject(stop_.get(), wait) == WAIT_TIMEOUT) {
    wait = refreshMilliseconds;
    std::string line;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      line = what_;
    }
    char seconds[32];
    snprintf(seconds, sizeof seconds, " (%lu s)",
             static_cast<unsigned long>((GetTickCount() - start_) / 1000));
    showProgress(line + seconds);
  }
}
