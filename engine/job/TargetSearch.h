// "Find": the search for the quality at which the whole image compresses
// closest to a target size, with every other setting as it is. Each trial is a
// measuring run of the job; the bisection and its choice are the shared rule of
// api/TargetSizeRule.h. The engine only reports progress through SearchProgress
// and never knows the progress dialog.
#pragma once

#include <stdint.h>

#include <functional>

#include "api/TargetSizeRule.h"

class CompressionJob;

// What the search shows after each trial; the progress dialog implements it.
class SearchProgress {
 public:
  // The progress is 100 - logSpan × scale percent: logSpan is the natural
  // logarithm of the bracket's width, scale 100 / ln 102.
  virtual void showProgress(double scale, double logSpan) = 0;

 protected:
  ~SearchProgress() = default;
};

// The size of the whole image compressed at a quality.
typedef std::function<uint32_t(unsigned quality)> TrialMeasure;
// The sizes of the whole image at `count` qualities, measured at once; false
// when the search was cancelled meanwhile. Throws the ErrorCode of a trial
// that failed.
typedef std::function<bool(const unsigned* qualities, int count, uint32_t* sizes)> RoundMeasure;

class TargetSearch : public TargetBracket {
 public:
  void setJob(CompressionJob* searched) { job = searched; }
  // Starts afresh for a target in bytes: not cancelled, probe 50, the bracket
  // wide open.
  void begin(uint32_t target);
  // The bisection over the job's measuring runs (the job must be in
  // RunMeasure, where setQuality only stores). Throws the ErrorCode of a
  // failed run, with `probe` left at the trial that failed.
  void search(SearchProgress& progress);
  // The same over any measure, for a table of sizes.
  void search(SearchProgress& progress, const TrialMeasure& measure);
  // The same choice found in rounds of up to `trialsAtOnce` trials measured at
  // once (the speculative bisection of api/TargetSizeRule.h). The progress is
  // shown once for each trial of the sequential search, as it becomes known.
  void searchInRounds(SearchProgress& progress, int trialsAtOnce, const RoundMeasure& measure);
  // Rounds measured by the last searchInRounds.
  int rounds = 0;
  // "Cancel": the search stops after the trial in progress.
  void cancel() { cancelled = 1; }
  // One trial: the job's quality set, a whole measuring run, its byte count.
  uint32_t measureQuality(unsigned quality);

  uint8_t cancelled = 0;
  CompressionJob* job = nullptr;
  // How the last search ended.
  TargetOutcome outcome = TargetCancelled;
};
