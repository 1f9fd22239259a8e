// The "Find" button: reads the target from the options dialog's "Target:" box,
// runs the search under the small modal progress dialog (dialog 137, whose
// caption shows the progress and whose "Cancel" stops the search), and sets the
// dialog to the quality found, or back to the quality it had.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/SizingRun.h"
#include "engine/SizingSource.h"
#include "engine/TargetSearch.h"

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
  // messages, so that a click on "Cancel" is seen.
  void showProgress(double scale, double logSpan) override;
  void cancel() { engine.cancel(); }

  TargetSearch engine;
  HWND mainDialog = nullptr;
  HWND progressDialog = nullptr;
  // How dialog 137 ended: 1 searched, 2 a measuring run failed, 0 or -1 it
  // could not be shown.
  INT_PTR progressResult = 0;
  // The "at most" box was ticked when "Find" was pressed.
  bool atMost = false;

 private:
  void applyResult(unsigned qualityBefore);
  // One round; false when "Cancel" stopped it, with no worker left running.
  bool measureRound(const SizingSource& source, const unsigned* qualities, int count,
                    uint32_t* sizes, unsigned workers, WorkerStores& stores);
};
