// A job view for the benchmark's runs without a dialog: the worker's posts go
// into a queue that runToEnd takes, as the dialog's loop would.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <deque>
#include <utility>

#include "engine/job/JobView.h"

class CompressionJob;

class BenchView : public JobView {
 public:
  BenchView();
  ~BenchView();
  BenchView(const BenchView&) = delete;
  BenchView& operator=(const BenchView&) = delete;

  void showQuality(unsigned) override {}
  void showSmoothing(unsigned) override {}
  void showSwitch(const SettingRow&, bool) override {}
  void showSmoothRegion(uint8_t) override {}
  void postStartRun() override {}
  void postFinishDialog(intptr_t) override {}
  RunPoster runPoster() override;
  void runStarting() override {}
  void runStarted() override {}
  void runCompleted() override {}
  void freeKeptMemory() override {}
  void runFoundNoRoom() override {}
  void showEstimate() override {}

  // Starts the job's dialog run and takes its posts until its end; `onProgress`
  // runs on this thread after each progress was taken over. False when the
  // run failed.
  template <typename OnProgress>
  bool runToEnd(CompressionJob& job, OnProgress onProgress);

 private:
  std::pair<RunEvent, uint32_t> take();

  CRITICAL_SECTION lock_;
  HANDLE ready_;
  std::deque<std::pair<RunEvent, uint32_t>> posts_;
};

#include "engine/job/CompressionJob.h"
#include "support/ErrorCodes.h"

template <typename OnProgress>
bool BenchView::runToEnd(CompressionJob& job, OnProgress onProgress) {
  try {
    job.run();
    for (;;) {
      const std::pair<RunEvent, uint32_t> post = take();
      if (post.first == RunEvent::ended) {
        job.runEnded(post.second);
        return true;
      }
      job.runProgressed(post.second);
      onProgress();
    }
  } catch (ErrorCode) {
    return false;
  }
}
