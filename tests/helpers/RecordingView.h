// A job view that only records what the job showed and posted, for tests of the
// engine that need no window.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/job/JobView.h"
#include "engine/settings/SettingsTable.h"

class RecordingView : public JobView {
 public:
  void showQuality(unsigned quality) override { qualities.push_back(quality); }
  void showSmoothing(unsigned smoothing) override { smoothings.push_back(smoothing); }
  void showSwitch(const SettingRow& row, bool on) override { switches.push_back({row.field, on}); }
  void showSmoothRegion(uint8_t region) override { regions.push_back(region); }
  void postStartRun() override { startRuns++; }
  void postFinishDialog(intptr_t result) override {
    finishResults.push_back(result);
    if (onFinishDialog) onFinishDialog();
  }
  // The worker's posts go into a queue of their own; the test's thread takes
  // them (takePost) as a dialog's loop would.
  RunPoster runPoster() override {
    std::shared_ptr<PostQueue> queue = posts;
    return [queue](RunEvent event, uint32_t serial) { queue->put(event, serial); };
  }
  void runStarting() override { runsStarting++; }
  void runStarted() override { runsStarted++; }
  void runCompleted() override { runsCompleted++; }
  void freeKeptMemory() override { keptMemoryFreed++; }
  void runFoundNoRoom() override { runsWithoutRoom++; }
  void showEstimate() override { estimates++; }

  // How many controls were touched, all kinds together.
  size_t controlsShown() const {
    return qualities.size() + smoothings.size() + switches.size() + regions.size();
  }

  struct Switch {
    uint8_t CompressionSettings::*which;
    bool on;
  };
  // A thread-safe queue of the worker's posts.
  class PostQueue {
   public:
    void put(RunEvent event, uint32_t serial) {
      std::lock_guard<std::mutex> lock(mutex_);
      posts_.push_back({event, serial});
      ready_.notify_all();
    }
    // Blocks until a post is there.
    std::pair<RunEvent, uint32_t> take() {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return !posts_.empty(); });
      const std::pair<RunEvent, uint32_t> post = posts_.front();
      posts_.pop_front();
      return post;
    }

   private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<RunEvent, uint32_t>> posts_;
  };

  // Shared with the posters handed out, which may outlive the view.
  std::shared_ptr<PostQueue> posts = std::make_shared<PostQueue>();
  std::function<void()> onFinishDialog;
  std::vector<unsigned> qualities;
  std::vector<unsigned> smoothings;
  std::vector<Switch> switches;
  std::vector<uint8_t> regions;
  std::vector<intptr_t> finishResults;
  int startRuns = 0;
  int runsStarting = 0;
  int runsStarted = 0;
  int runsCompleted = 0;
  int keptMemoryFreed = 0;
  int runsWithoutRoom = 0;
  int estimates = 0;
};
