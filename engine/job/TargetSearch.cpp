/*
 * Searches for the quality nearest a target size, one trial after another or in rounds, narrowing
 * the bracket the object inherits. begin() comes before each search, since it reopens that bracket
 * and clears a cancel left from the last one. Cancelling only sets a flag, which the searches read
 * between trials or rounds.
 */
#include "engine/job/TargetSearch.h"

#include <math.h>

#include "engine/job/CompressionJob.h"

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
  // Width 102 gives 0 percent, width 10 about 50, width 1 gives 100, as its logarithm is 0.
  const double scale = 100.0 / log(double(targetIndexAboveAll));
  outcome = runTargetSearch(
      static_cast<TargetBracket&>(*this), measure, [&](const TargetBracket& bracket) {
        progress.showProgress(scale, log(double(bracket.upper - bracket.lower)));
        return !cancelled;
      });
}

void TargetSearch::searchInRounds(SearchProgress& progress, int trialsAtOnce,
                                  const RoundMeasure& measure) {
  const double scale = 100.0 / log(double(targetIndexAboveAll));
  TargetProbeTable table;
  int shown = 0;
  rounds = 0;
  for (;;) {
    int replayed = 0;
    const bool ended = replayTargetSearch(
        static_cast<TargetBracket&>(*this), table, &outcome, [&](const TargetBracket& bracket) {
          if (++replayed > shown)
            progress.showProgress(scale, log(double(bracket.upper - bracket.lower)));
          return !cancelled;
        });
    // Each round replays the search over the table, so steps already shown are skipped: after 3
    // shown, reporting resumes with the fourth.
    if (replayed > shown) shown = replayed;
    if (ended) return;
    if (cancelled) break;
    unsigned qualities[TargetProbeTable::indexCount];
    uint32_t sizes[TargetProbeTable::indexCount] = {};
    const int count =
        planTargetRound(*this, table, qualities, trialsAtOnce < 101 ? trialsAtOnce : 101);
    rounds++;
    if (!measure(qualities, count, sizes) || cancelled) break;
    for (int i = 0; i < count; i++) table.file(qualities[i], sizes[i]);
  }
  // Also reached when measure returns false by itself, so flag and outcome agree.
  cancelled = 1;
  outcome = TargetCancelled;
}
