/*
 * Searches in rounds: plan() picks qualities inside the open interval, measureDocument has them
 * measured, file() narrows the interval by the answers, and the callbacks in findQualityFloor
 * repeat this until the two bounds are neighbours. settle() then copies the outcome into the
 * report, and the chosen quality goes to saveChosenQuality. FloorSearch adds its trials to the
 * caller's report as it goes, so a search that ends early still leaves the trials filed so far. A
 * run that ends with an error skips settle() and the save.
 */
#include "host/QualityFloor.h"

#include "host/ConsoleText.h"
#include "host/FindCommand.h"
#include "host/Interruption.h"
#include "host/PausePoint.h"
#include "host/RevertStore.h"
#include "host/SavePlacement.h"
#include "host/TextEncoding.h"

namespace {

// At least 1, so that the first plan() has a part to work with.
unsigned processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}

// The open interval (failing, passing) of qualities still in doubt; -1 and
// 101 stand for "below 0" (fails) and "above 100" (passes).
class FloorSearch {
 public:
  FloorSearch(FloorReport& report, const AcceptedSettings& settings, FloorTrialObserver observer)
      : report_(report), settings_(settings), observer_(observer) {}

  bool done() const { return passing_ - failing_ <= 1; }

  // Spreads up to `parts` qualities evenly inside the interval. From the start (-1, 101) the span
  // is 102: one part gives -1 + 51 = 50, three parts give 24, 50 and 75. While the span is 2 or
  // more and `parts` is at least 1, at least one quality comes out.
  void plan(std::vector<SizingPoint>& round, unsigned parts) {
    round.clear();
    const int span = passing_ - failing_;
    for (unsigned k = 1; k <= parts; k++) {
      const int quality = failing_ + int(int64_t(span) * k / (parts + 1));
      // With more parts than qualities the division repeats itself: in (40, 43) four parts give
      // 40, 41, 41 and 42, of which 41 and 42 stay.
      if (quality <= failing_ || quality >= passing_) continue;
      if (!round.empty() && round.back().settings.quality == quality) continue;
      SizingPoint point;
      point.settings = settings_;
      point.settings.quality = quality;
      point.withMeasures = true;
      point.keepFile = true;
      round.push_back(point);
    }
  }

  // Narrows the interval; false when a measure failed.
  bool file(const std::vector<SizingPoint>& round) {
    for (const SizingPoint& point : round) {
      if (point.result != 0) return false;
      const int quality = point.settings.quality;
      report_.trials.push_back({unsigned(quality), point.bytes, point.ssim, point.psnr});
      if (observer_) observer_(report_.trials.back());
      pausePoint("find-trial");
      if (point.ssim >= report_.minSsim) {
        if (quality < passing_) passing_ = quality;
      }
    }
    // Runs after every pass is filed, since only a failure below the lowest pass may raise the
    // lower bound. If 24 passes, 50 fails and 75 passes, the interval becomes (-1, 24) and the
    // failure at 50 is left out. A NaN counts as a failure here, as in the loop above.
    for (const SizingPoint& point : round)
      if (!(point.ssim >= report_.minSsim) && point.settings.quality < passing_ &&
          point.settings.quality > failing_)
        failing_ = point.settings.quality;
    return true;
  }

  int passing() const { return passing_; }
  int failing() const { return failing_; }

 private:
  FloorReport& report_;
  // Held by reference, like the report: both must outlive the search.
  const AcceptedSettings& settings_;
  FloorTrialObserver observer_;
  int failing_ = -1;
  int passing_ = 101;
};

const FloorTrial* trialAt(const FloorReport& report, int quality) {
  for (const FloorTrial& trial : report.trials)
    if (int(trial.quality) == quality) return &trial;
  return nullptr;
}

// Call only once the search is done: the bounds are then neighbours, so the quality below the
// choice was measured, unless the choice is 0. A passing bound of 100 or less was set by a filed
// trial, so the lookup of the chosen trial finds one.
void settle(FloorReport& report, const FloorSearch& search) {
  report.searched = true;
  if (search.passing() > 100) return;
  report.chosen = search.passing();
  report.chosenTrial = *trialAt(report, report.chosen);
  const FloorTrial* below = trialAt(report, report.chosen - 1);
  report.belowKnown = below != nullptr;
  if (below) report.belowTrial = *below;
}

}  // namespace

FloorReport findQualityFloor(PluginModule& module, HWND owner, Document* document,
                             const std::string& output, const AcceptedSettings& settings,
                             double minSsim, int32_t workers, bool keepRecord,
                             FloorTrialObserver observer, uint32_t addressBudget) {
  FloorReport report;
  report.sizing.workersAsked = workers;
  report.sizing.addressBudget = addressBudget;
  report.minSsim = minSsim;
  // Both targets are checked before the first measure, so that a long search is not spent on a
  // file that cannot be replaced.
  if (!isReplaceable(output, &report.error) || !isReplaceable(revertPathFor(output), &report.error))
    return report;
  FloorSearch search(report, settings, observer);
  std::vector<SizingPoint> round;
  search.plan(round, workers > 0 ? unsigned(workers) : processorCount());
  bool measured = true;
  // Only the lowest passing quality can still be chosen; once the search is
  // done its file stays with the module for the save.
  const KeepFileDecision keep = [&](const SizingPoint& kept) {
    // Answers by the search as it stands when asked: the file of quality 50 is wanted while 50 is
    // the lowest pass, and no longer once 24 has passed.
    if (!measured || !report.error.empty() || kept.settings.quality != search.passing())
      return sizingDropFile;
    return search.done() ? sizingSaveThisFile : sizingKeepFile;
  };
  const SequenceReport sequence = measureDocument(
      module, owner, *document, round,
      [&](std::vector<SizingPoint>& answered) {
        measured = search.file(answered);
        // A signal ends the search once the round is filed.
        if (interrupted()) report.error = "stopped by " + interruptedSignalName();
        if (!measured || search.done() || interrupted()) return false;
        search.plan(answered,
                    unsigned(report.sizing.workersUsed > 0 ? report.sizing.workersUsed : 1));
        return true;
      },
      &report.sizing, &keep);
  // Looked at before the general failure below, so that the name of the signal is not overwritten.
  if (!report.error.empty()) return report;
  if (!sequence.succeeded() || !measured || !search.done()) {
    report.error = "the measures failed";
    return report;
  }
  settle(report, search);
  // A floor that no quality reaches is an outcome, not an error: the error stays empty and nothing
  // is written.
  if (report.chosen < 0) return report;
  AcceptedSettings chosen = settings;
  chosen.quality = report.chosen;
  report.written = saveChosenQuality(module, owner, document, output, chosen,
                                     report.chosenTrial.bytes, &report.error, keepRecord);
  report.fromTrial = report.written && report.sizing.fileKeptForSave;
  return report;
}

void printFloorTrial(const FloorTrial& trial) {
  printOut("  quality %3u: %lu bytes, SSIM %.5f\n", trial.quality,
           static_cast<unsigned long>(trial.bytes), trial.ssim);
}

void printFloorOutcome(const FloorReport& report, const std::string& output) {
  if (!report.searched) return;
  if (report.chosen < 0) {
    printOut("even quality 100 stays below SSIM %.5f: %s was not written\n", report.minSsim,
             output.c_str());
    return;
  }
  printOut("the lowest quality with SSIM of at least %.5f, by bisection: quality %d (SSIM %.5f)",
           report.minSsim, report.chosen, report.chosenTrial.ssim);
  if (report.belowKnown)
    printOut("; quality %d gives %.5f", report.chosen - 1, report.belowTrial.ssim);
  printOut("\n  (a bisection assumes SSIM grows with quality, which it almost always does)\n");
  if (!report.written) return;
  // Written with --no-record, the file has no record beside it.
  const std::string record = revertPathFor(output);
  const bool recorded = GetFileAttributesW(widen(record).c_str()) != INVALID_FILE_ATTRIBUTES;
  printOut("wrote %s at quality %d: %lu bytes (%s%s)\n", output.c_str(), report.chosen,
           static_cast<unsigned long>(report.chosenTrial.bytes),
           recorded ? "record in " : "no record", recorded ? record.c_str() : "");
}
