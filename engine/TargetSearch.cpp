/*
 * Searches for a quality that meets a byte target, running the job once per trial and handing its
 * written size to runTargetSearch. Call begin before each new search, as it resets the bracket and
 * the cancel flag.
 */
#include "engine/TargetSearch.h"

#include <math.h>

#include "engine/CompressionJob.h"

void TargetSearch::begin(uint32_t target) {
  static_cast<TargetBracket&>(*this) = TargetBracket();
  targetBytes = target;
  cancelled = 0;
  outcome = TargetCancelled;
}

uint32_t TargetSearch::measureQuality(unsigned quality) {
  job->setQuality(quality);
  job->run();
  return job->bytesWritten;
}

void TargetSearch::search(SearchProgress& progress) {
  search(progress, [this](unsigned quality) { return measureQuality(quality); });
}

void TargetSearch::search(SearchProgress& progress, const TrialMeasure& measure) {
  // On a logarithmic scale, each halving of the bracket changes the reported value by the same
  // amount.
  const double scale = 100.0 / log(double(targetIndexAboveAll));
  outcome = runTargetSearch(
      static_cast<TargetBracket&>(*this), measure, [&](const TargetBracket& bracket) {
        progress.showProgress(scale, log(double(bracket.upper - bracket.lower)));
        return !cancelled;
      });
}
