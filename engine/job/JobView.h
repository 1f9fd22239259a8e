// What a CompressionJob shows of itself while the options dialog is attached,
// and its only way to the dialog's window and message queue. The dialog
// implements it; the job holds a pointer that is null whenever no dialog is
// attached, so that a job without a view touches no window at all.
//
// Threads: every operation is called on the dialog's thread, from the job's
// run protocol and its setters, and must not call back into the job's run;
// only the poster that runPoster hands out is called on the run's worker
// thread, and all it may do is post.
#pragma once

#include <stdint.h>

#include "engine/job/CompressionRun.h"

struct SettingRow;

class JobView {
 public:
  // A setting changed: bring its controls into line. Quality and smoothing also
  // move their slider; an edit box that already reads as the value keeps its
  // text.
  virtual void showQuality(unsigned quality) = 0;
  virtual void showSmoothing(unsigned smoothing) = 0;
  // An on/off setting's row names its check box.
  virtual void showSwitch(const SettingRow& row, bool on) = 0;
  virtual void showSmoothRegion(uint8_t region) = 0;

  // The two private messages of the run protocol, posted to the dialog.
  virtual void postStartRun() = 0;
  virtual void postFinishDialog(intptr_t result) = 0;
  // How a dialog run's worker tells the dialog of its progress and its end:
  // a function that only posts, holding nothing that the dialog frees.
  virtual RunPoster runPoster() = 0;

  // A dialog run is about to start its worker, which owns the job's
  // smoothing caches until its end is taken over: whatever else uses them
  // (the option costs' trials) is stopped and joined first.
  virtual void runStarting() = 0;
  // The run's worker has started (counters cleared): "Find" off, the first
  // estimate shown, the final size cleared. The controls follow while the
  // worker compresses, rather than before it may begin. Throws nothing: the
  // run is on.
  virtual void runStarted() = 0;
  // A dialog run completed: the exact size and time shown, "Find" on again,
  // and the panes given the stream the run kept. Called once the worker has
  // ended, from the dialog's handling of its post.
  virtual void runCompleted() = 0;
  // Before a run is tried again for want of memory: what the dialog keeps
  // for its own work between runs (the costs' memory) is freed.
  virtual void freeKeptMemory() = 0;
  // A dialog run found no room, even with what the job keeps released: the
  // readout says so in place of an exact size, and the dialog stays open.
  virtual void runFoundNoRoom() = 0;
  // The counters moved: the estimate line is refreshed.
  virtual void showEstimate() = 0;

 protected:
  ~JobView() = default;
};
