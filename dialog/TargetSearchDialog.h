// The "Find" button: reads the target from the options dialog's "Target:" box,
// runs the search under the small modal progress dialog (dialog 137, whose
// caption shows the progress and whose "Cancel" stops the search), and sets the
// dialog to the quality found, or back to the quality it had.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/job/TargetSearch.h"
#include "engine/sizing/SizingRun.h"
#include "engine/threads/PrivateMessages.h"  // WM_TARGET_TRIAL_MEASURED
#include "engine/transform/SizingSource.h"
#include "support/ErrorCodes.h"

class CompressionJob;

// The "Find" button's action on the options dialog `dialog` of the job.
void findTargetSize(CompressionJob& job, HWND dialog);

// One "Find" of a job; the progress dialog's half of the search.
class TargetSearchDialog : public SearchProgress {
 public:
  explicit TargetSearchDialog(CompressionJob& job) { engine.setJob(&job); }
  TargetSearchDialog(const TargetSearchDialog&) = delete;
  TargetSearchDialog& operator=(const TargetSearchDialog&) = delete;

  // Runs the whole search for the options dialog and applies its result.
  void findTargetSize(HWND dialog);
  // The bisection, run from the progress dialog's WM_START_RUN: its trials
  // in rounds on the sizing engine's workers, as many at once as the plan
  // allows, while the progress dialog's messages are dispatched. Throws the
  // ErrorCode of a failed trial.
  void search(HWND progress);
  // The progress into the progress dialog's caption; then the waiting
  // messages, so that a click on "Cancel" is seen. A trial whose progress the
  // caption already showed as it finished is not shown again.
  void showProgress(double scale, double logSpan) override;
  // A worker's post: the trial at `index` of round `round` has finished. Its
  // size is filed and the caption follows the sequential search as far as
  // the finished trials reach, each trial as it comes.
  void trialMeasured(WPARAM index, LPARAM round);
  void cancel() { engine.cancel(); }

  TargetSearch engine;
  HWND mainDialog = nullptr;
  HWND progressDialog = nullptr;
  // How dialog 137 ended: 1 searched, 2 a measuring run failed, 0 or -1 it
  // could not be shown.
  INT_PTR progressResult = 0;
  // The failed trial's code when progressResult is 2.
  ErrorCode failure = 0;
  // The "at most" box was ticked when "Find" was pressed.
  bool atMost = false;
  // The index of the trial whose progress the caption shows.
  int32_t shownProbe = 0;

 private:
  // The round whose workers are running, for their posts.
  struct RunningRound {
    const unsigned* qualities = nullptr;
    const SizingAnswer* answers = nullptr;
    int count = 0;
    LPARAM number = 0;
  };

  void applyResult(unsigned qualityBefore);
  void showCaption(double percent);
  void followFinishedTrials();
  void postFollowOn();
  // One round; false when "Cancel" stopped it, with no worker left running.
  bool measureRound(const SizingSource& source, const unsigned* qualities, int count,
                    uint32_t* sizes, unsigned workers, WorkerStores& stores);

  RunningRound running_;
  TargetProbeTable finished_;     // every trial of this search that has finished
  int captionsShown_ = 0;         // trials of the sequential search shown so far
  int progressCalls_ = 0;         // the engine's showProgress calls, one per trial
  bool followOnPending_ = false;  // a post to move the caption on is queued
};
