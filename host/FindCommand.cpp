#include "host/FindCommand.h"

#include <stdio.h>

#include <map>
#include <memory>
#include <utility>

#include "host/ConsoleText.h"
#include "host/HostSequences.h"
#include "host/Interruption.h"
#include "host/MetadataReport.h"
#include "host/PausePoint.h"
#include "host/PendingFile.h"
#include "host/QualityFloor.h"
#include "host/RevertStore.h"
#include "host/SavePlacement.h"
#include "host/TextEncoding.h"

namespace {

// Reads the size without opening the file. A file of 4 GiB or more gives UINT32_MAX rather than
// its low 32 bits, so 4 GiB + 10 bytes cannot pass for 10.
bool sizeOfFile(const std::string& path, uint32_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return false;
  *size = data.nFileSizeHigh ? UINT32_MAX : data.nFileSizeLow;
  return true;
}

// The host's own error goes first, then the first step that answered something other than noErr;
// the last text serves a report that holds neither.
std::string failureOf(const SequenceReport& sequence) {
  if (!sequence.hostError.empty()) return sequence.hostError;
  for (const StepResult& step : sequence.steps)
    if (step.result != noErr)
      return std::string(selectorName(step.selector)) + " answered " + std::to_string(step.result);
  return "the size of its file cannot be read";
}

// The probes of a round when the caller asks for no number of workers: one
// per processor, at most four. Each probe's worker holds a whole image of
// coefficients, whose pages cost about as much to take and to give back as a
// round of trials costs to measure, and a round of 15 probes measures some
// that the search never needs: on 18 megapixels the whole find took 0.54 s
// with 15 at once (2 rounds), 0.45 s with 7, 0.39 s with 4 and 0.41 s with 3
// (4 rounds), the peak memory 979 MB against 370 MB with 4.
unsigned probesPerRound() {
  constexpr unsigned mostProbes = 4;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const unsigned processors = info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
  return processors < mostProbes ? processors : mostProbes;
}

// The speculative search on the module's sizing engine: each round measures
// the probes of the next bisection levels at once, and the sequential rule is
// replayed over what is known, so the trials reported are the sequential
// search's own.
class RoundSearch {
 public:
  RoundSearch(FindReport& report, const AcceptedSettings& settings, TrialObserver observer)
      : report_(report), settings_(settings), observer_(observer) {}

  // The next round's probes, at most `capacity`, into `round`.
  void plan(std::vector<SizingPoint>& round, unsigned capacity) {
    // There are 101 qualities, 0 to 100, so a larger capacity is cut to 101, which also keeps the
    // conversion to int in range.
    unsigned qualities[TargetProbeTable::indexCount];
    const int count =
        planTargetRound(report_.bracket, table_, qualities, int(capacity < 101 ? capacity : 101));
    round.assign(size_t(count), SizingPoint());
    for (int i = 0; i < count; i++) {
      round[i].settings = settings_;
      round[i].settings.quality = int32_t(qualities[i]);
      // Asks for the file to be kept, as any probe may turn out to be the choice;
      // KeptTrials::decide drops the others.
      round[i].keepFile = true;
    }
  }
  // Files a round's answers and replays; true when another round is needed.
  // A signal that arrived meanwhile ends the search once the round's trials
  // are told.
  bool file(const std::vector<SizingPoint>& round) {
    // One failed measure ends the search, and the points after it are not filed.
    for (const SizingPoint& point : round) {
      if (point.result != 0) {
        failure = "the measure at quality " + std::to_string(point.settings.quality) +
                  " failed: the module answered " + std::to_string(point.result);
        return false;
      }
      table_.file(unsigned(point.settings.quality), point.bytes);
    }
    // The replay runs before the signal is looked at, so the finished round still reaches the
    // report and the observer. Both failure and ended can therefore be set after one round, and
    // callers must test failure as well.
    const bool more = !replay();
    if (interrupted()) {
      failure = "stopped by " + interruptedSignalName();
      return false;
    }
    return more;
  }

  std::string failure;
  bool ended = false;

 private:
  // Walks the sequential search from its start each time over the sizes known so far, and counts
  // its probes. With 3 trials already reported, the first 3 probes are skipped by note() and the
  // fourth becomes a new trial. This relies on the replay visiting the probes in the same order
  // every round.
  bool replay() {
    size_t replayed = 0;
    ended = replayTargetSearch(report_.bracket, table_, &report_.outcome,
                               [&](const TargetBracket& bracket) {
                                 note(++replayed, bracket.probe);
                                 return true;
                               });
    // An exact hit is counted here, from the bracket's final probe, so that it too appears as a
    // trial.
    if (ended && report_.outcome == TargetExactHit) note(++replayed, report_.bracket.probe);
    return ended;
  }
  void note(size_t replayed, int32_t probe) {
    // A probe already reported in an earlier round must not be added or told twice.
    if (replayed <= report_.trials.size()) return;
    report_.trials.push_back({qualityOfTargetIndex(probe), table_.size[probe]});
    // Called after the push, because the observer finds its trial in report.trials.back().
    if (observer_) observer_(report_);
    pausePoint("find-trial");
  }

  FindReport& report_;
  const AcceptedSettings& settings_;
  TrialObserver observer_;
  // Keeps the sizes of all rounds, including probes the sequential search has not reached yet, so
  // that a later replay can use them.
  TargetProbeTable table_;
};

// What becomes of a kept trial's file: while the search runs, the files
// inside the bracket may still be chosen; once it has ended only the choice's
// stays, for the save, after its SSIM has met the floor where there is one.
class KeptTrials {
 public:
  KeptTrials(const FindReport& report, const RoundSearch& search)
      : report_(report), search_(search) {}

  // Reads the live state of the search and the report, so the answer for one file changes as they
  // advance. A failure anywhere drops the file, whatever its quality.
  SizingKeepAnswer decide(const SizingPoint& kept) const {
    if (!search_.failure.empty() || !report_.error.empty() || kept.result != 0)
      return sizingDropFile;
    const int32_t index = int32_t(kept.settings.quality) + 1;
    // Both bracket ends count as inside, since either end may become the choice: with a bracket
    // from index 41 to 51, the files of qualities 40 to 50 stay.
    if (!search_.ended)
      return index >= report_.bracket.lower && index <= report_.bracket.upper ? sizingKeepFile
                                                                              : sizingDropFile;
    if (index != report_.chosen) return sizingDropFile;
    // Until the floor's SSIM is known, the choice's file is held but not yet released for the
    // save.
    if (report_.hasFloor && !floorMeasured) return sizingKeepFile;
    return report_.belowFloor ? sizingDropFile : sizingSaveThisFile;
  }

  bool floorMeasured = false;

 private:
  const FindReport& report_;
  const RoundSearch& search_;
};

// Looks the size up among the reported trials, not the probe table; 0 means that no trial had this
// quality.
uint32_t sizeOfTrial(const FindReport& report, int32_t index) {
  for (const FindTrial& trial : report.trials)
    if (trial.quality == qualityOfTargetIndex(index)) return trial.size;
  return 0;
}

// Lowers a choice above the cap to the cap; true when the cap's file is not
// among those kept (a trial inside the bracket) and needs a round of its own.
bool capChoice(FindReport& report) {
  const int32_t capIndex = int32_t(report.highestQuality) + 1;
  if (report.chosen == targetIndexBelowAll || report.chosen <= capIndex) return false;
  report.cappedFrom = int(qualityOfTargetIndex(report.chosen));
  report.chosen = capIndex;
  const bool kept = capIndex >= report.bracket.lower && capIndex <= report.bracket.upper &&
                    sizeOfTrial(report, capIndex) != 0;
  if (kept) report.chosenSize = sizeOfTrial(report, capIndex);
  return !kept;
}

// The round that measures the cap's file, to keep it for the save, with its
// SSIM where there is a floor.
void planCapRound(std::vector<SizingPoint>& round, const AcceptedSettings& settings,
                  const FindReport& report) {
  round.assign(1, SizingPoint());
  round[0].settings = settings;
  round[0].settings.quality = int32_t(qualityOfTargetIndex(report.chosen));
  round[0].keepFile = true;
  round[0].withMeasures = report.hasFloor;
}

// The round that measures the choice's SSIM, for the floor.
void planFloorRound(std::vector<SizingPoint>& round, const AcceptedSettings& settings,
                    const FindReport& report) {
  // Replaces the answered search round by a single probe. The chosen index must stand for a real
  // quality, so the caller rules out targetIndexBelowAll first.
  round.assign(1, SizingPoint());
  round[0].settings = settings;
  round[0].settings.quality = int32_t(qualityOfTargetIndex(report.chosen));
  round[0].withMeasures = true;
}

// The floor round's answer, or the error when the SSIM could not be had.
void fileFloorRound(const std::vector<SizingPoint>& round, FindReport& report) {
  if (round.size() != 1 || round[0].result != 0) {
    report.error = "the SSIM at the chosen quality could not be measured";
    return;
  }
  report.chosenSsim = round[0].ssim;
  // Written as a negated comparison so that a NaN counts as below the floor; an SSIM equal to the
  // floor passes.
  report.belowFloor = !(round[0].ssim >= report.minSsim);
}

// The index to write once the search has ended.
int32_t chosenIndex(const FindReport& report) {
  // The two rules can differ: for a target of 1000 bytes, with 980 at quality 60 and 1005 at
  // quality 61, the nearest is 61 but the largest not above the target is 60.
  return report.atMost ? atMostTargetIndex(report.bracket, report.outcome) : report.bracket.probe;
}

}  // namespace

// Writes to a pending file, compares its size with the measured one, and only then lets
// placeDocument touch the output. A mismatch means the file is not the one the search chose, so it
// is refused even though the save itself succeeded.
bool saveChosenQuality(PluginModule& module, HWND owner, Document* document,
                       const std::string& output, const AcceptedSettings& settings,
                       uint32_t measuredSize, std::string* error, bool keepRecord) {
  PendingFile jpeg(output);
  const SequenceReport sequence = writeDocument(module, owner, document, jpeg, &settings);
  if (!sequence.succeeded()) {
    *error = "the save at quality " + std::to_string(settings.quality) +
             " failed: " + failureOf(sequence);
    return false;
  }
  // Stays 0 when the size cannot be read, and the message then reports 0 bytes.
  uint32_t size = 0;
  if (!sizeOfFile(jpeg.path(), &size) || size != measuredSize) {
    *error = "the save at quality " + std::to_string(settings.quality) + " wrote " +
             std::to_string(size) + " bytes where the module measured " +
             std::to_string(measuredSize);
    return false;
  }
  pausePoint("save-written");
  // The placement refuses to replace anything once a signal has arrived, and
  // the pending file goes with `jpeg`.
  return placeDocument(jpeg, document, error, keepRecord);
}

namespace {

// How far a size lies from the target, in words.
std::string distance(uint32_t size, uint32_t target) {
  if (size == target) return "exactly the target";
  // Converted to double before subtracting, because the unsigned difference would wrap for a size
  // below the target. For 102400 bytes against 100000 the text is "above the target by 2400 bytes
  // (+2.4%)". The target must not be 0, which findAndSave refuses at the start.
  const double percent = 100.0 * (double(size) - double(target)) / double(target);
  char text[96];
  snprintf(text, sizeof text, "%s the target by %lu bytes (%+.1f%%)",
           size > target ? "above" : "below",
           static_cast<unsigned long>(size > target ? size - target : target - size), percent);
  return text;
}

void printEnds(const FindReport& report) {
  const TargetBracket& bracket = report.bracket;
  switch (report.outcome) {
    case TargetExactHit:
      printOut("quality %u gives exactly the target\n", qualityOfTargetIndex(bracket.probe));
      return;
    // The outcome names say where the target lies, not the sizes: above all of them, the lower end
    // holds the size at quality 100; below all, the upper end holds the size at quality 0.
    case TargetAboveAll:
      printOut("even quality 100 stays below the target (%lu bytes)\n",
               static_cast<unsigned long>(bracket.lowerSize));
      return;
    case TargetBelowAll:
      printOut("even quality 0 is above the target (%lu bytes)\n",
               static_cast<unsigned long>(bracket.upperSize));
      return;
    case TargetBracketed:
    case TargetCancelled: break;
  }
  printOut(
      "bracket: quality %u gives %lu bytes (%lu below), quality %u gives %lu bytes (%lu above)\n",
      qualityOfTargetIndex(bracket.lower), static_cast<unsigned long>(bracket.lowerSize),
      static_cast<unsigned long>(bracket.targetBytes - bracket.lowerSize),
      qualityOfTargetIndex(bracket.upper), static_cast<unsigned long>(bracket.upperSize),
      static_cast<unsigned long>(bracket.upperSize - bracket.targetBytes));
}

}  // namespace

namespace {

// The search's rounds, then with a floor one round for the choice's SSIM, all
// in one request; the choice's file stays with the module for the save.
SequenceReport searchRounds(PluginModule& module, HWND owner, const Document& document,
                            const AcceptedSettings& settings, RoundSearch& search,
                            FindReport& report, unsigned firstRound) {
  KeptTrials kept(report, search);
  const KeepFileDecision keep = [&kept](const SizingPoint& point) { return kept.decide(point); };
  std::vector<SizingPoint> round;
  search.plan(round, firstRound);
  bool capRound = false;
  return measureDocument(
      module, owner, document, round,
      [&](std::vector<SizingPoint>& answered) {
        if (search.ended) {
          // The cap's round or the floor's, the last.
          if (capRound) {
            if (answered.size() != 1 || answered[0].result != 0) {
              report.error = "the measure at the original's quality " +
                             std::to_string(report.highestQuality) + " failed";
              return false;
            }
            report.chosenSize = answered[0].bytes;
            if (!report.hasFloor) return false;
          }
          kept.floorMeasured = true;
          fileFloorRound(answered, report);
          return false;
        }
        if (!search.file(answered)) {
          if (!search.ended || !search.failure.empty()) return false;
          report.chosen = chosenIndex(report);
          if (capChoice(report)) {
            capRound = true;
            planCapRound(answered, settings, report);
            return true;
          }
          if (!report.hasFloor || report.chosen == targetIndexBelowAll) return false;
          planFloorRound(answered, settings, report);
          return true;
        }
        search.plan(answered,
                    unsigned(report.sizing.workersUsed > 0 ? report.sizing.workersUsed : 1));
        return true;
      },
      &report.sizing, &keep);
}

}  // namespace

namespace {

// The target's choice lies below the floor, and the floor wins: the lowest
// quality that reaches it is found and saved instead.
FindReport raiseToFloor(PluginModule& module, HWND owner, Document* document,
                        const std::string& output, const AcceptedSettings& settings,
                        bool keepRecord, FindReport report) {
  report.floorWon = true;
  report.targetQuality = int(qualityOfTargetIndex(report.chosen));
  const FloorReport floor = findQualityFloor(module, owner, document, output, settings,
                                             report.minSsim, report.sizing.workersAsked, keepRecord,
                                             nullptr, report.sizing.addressBudget);
  report.written = floor.written;
  report.fromTrial = floor.fromTrial;
  if (!floor.error.empty()) report.error = floor.error;
  if (floor.chosen < 0) {
    if (report.error.empty()) report.error = "even quality 100 stays below the SSIM floor";
    return report;
  }
  report.chosen = int32_t(floor.chosen) + 1;
  report.chosenSize = floor.chosenTrial.bytes;
  report.chosenSsim = floor.chosenTrial.ssim;
  return report;
}

}  // namespace

int highestFindQuality(const Document& document, bool allowAboveOriginal) {
  const int original = originalQuality(document);
  return allowAboveOriginal || original <= 0 || original > 100 ? 100 : original;
}

std::vector<FindRemark> findRemarks(const FindReport& report) {
  std::vector<FindRemark> remarks;
  const int quality = int(qualityOfTargetIndex(report.chosen));
  if (report.cappedFrom >= 0)
    remarks.push_back({false, "capped at the original's quality " +
                                  std::to_string(report.highestQuality) +
                                  " (the target asked for " + std::to_string(report.cappedFrom) +
                                  ", which only makes the file larger; --allow-above-original "
                                  "goes above it)"});
  if (report.floorWon) {
    char text[200];
    snprintf(text, sizeof text,
             "the SSIM floor %.5f won over the target: its quality %d lies below it, so the "
             "file is at quality %d, the lowest that reaches it",
             report.minSsim, report.targetQuality, quality);
    remarks.push_back({false, text});
  }
  if (report.written && quality < blockyQuality)
    remarks.push_back({true, "quality " + std::to_string(quality) +
                                 " is very low: the file will look blocky, its colours shifted; "
                                 "a smaller image or a larger target keeps it clean"});
  return remarks;
}

FindReport findAndSave(PluginModule& module, HWND owner, Document* document,
                       const std::string& output, const AcceptedSettings& settings,
                       uint32_t targetBytes, bool atMost, TrialObserver observer, bool keepRecord,
                       double minSsim, int32_t workers, uint32_t addressBudget,
                       const FindBounds& bounds) {
  FindReport report;
  report.highestQuality = bounds.highestQuality;
  report.sizing.workersAsked = workers;
  report.sizing.addressBudget = addressBudget;
  report.hasFloor = minSsim >= 0;
  report.minSsim = minSsim;
  report.bracket.targetBytes = targetBytes;
  report.atMost = atMost;
  if (targetBytes == 0) {
    report.error = "the target size must be at least 1 byte";
    return report;
  }
  // A refused output is known before the first trial, so no search is spent on it.
  if (!isReplaceable(output, &report.error) || !isReplaceable(revertPathFor(output), &report.error))
    return report;
  RoundSearch search(report, settings, observer);
  const SequenceReport sequence = searchRounds(module, owner, *document, settings, search, report,
                                               workers > 0 ? unsigned(workers) : probesPerRound());
  if (!search.failure.empty() || !sequence.succeeded() || !search.ended) {
    report.error = !search.failure.empty() ? search.failure
                   : !sequence.succeeded()
                       ? "the measures of the trials failed: " + failureOf(sequence)
                       : "the search did not end";
    return report;
  }
  report.searched = true;
  if (report.chosen == targetIndexBelowAll) return report;
  if (report.chosenSize == 0) report.chosenSize = sizeOfTrial(report, report.chosen);
  if (report.hasFloor && report.error.empty() && report.belowFloor && bounds.floorWins)
    return raiseToFloor(module, owner, document, output, settings, keepRecord, std::move(report));
  if (report.hasFloor && (!report.error.empty() || report.belowFloor)) return report;
  AcceptedSettings chosen = settings;
  chosen.quality = int32_t(qualityOfTargetIndex(report.chosen));
  report.written = saveChosenQuality(module, owner, document, output, chosen, report.chosenSize,
                                     &report.error, keepRecord);
  report.fromTrial = report.written && report.sizing.fileKeptForSave;
  return report;
}

// Needs at least one trial, which holds when it is called as the search's observer.
void printFindTrial(const FindReport& report) {
  const FindTrial& trial = report.trials.back();
  printOut("  trial %u: quality %3u gives %lu bytes, %s\n", unsigned(report.trials.size()),
           trial.quality, static_cast<unsigned long>(trial.size),
           distance(trial.size, report.bracket.targetBytes).c_str());
}

void printFindOutcome(const FindReport& report, const std::string& output) {
  if (!report.searched) return;
  printEnds(report);
  const TargetBracket& bracket = report.bracket;
  const bool tie =
      report.outcome == TargetBracketed && bracket.probe == bracket.lower &&
      bracket.upperSize - bracket.targetBytes == bracket.targetBytes - bracket.lowerSize;
  printOut("the nearest size is quality %u%s\n", qualityOfTargetIndex(bracket.probe),
           tie ? " (a tie: the smaller file)" : "");
  if (report.atMost) {
    if (report.chosen == targetIndexBelowAll) {
      printOut("no quality gives a file of at most %lu bytes: %s was not written\n",
               static_cast<unsigned long>(bracket.targetBytes), output.c_str());
      return;
    }
    printOut("at most the target: quality %u\n", qualityOfTargetIndex(report.chosen));
  }
  if (report.hasFloor && report.chosenSsim == report.chosenSsim && !report.floorWon) {
    printOut("SSIM at quality %u: %.5f, the floor %.5f%s\n", qualityOfTargetIndex(report.chosen),
             report.chosenSsim, report.minSsim, report.belowFloor ? ": below it" : "");
    if (report.belowFloor) {
      printOut("the choice's SSIM is below the floor: %s was not written\n", output.c_str());
      return;
    }
  }
  if (!report.written) return;
  // Written with --no-record, the file has no record beside it.
  const std::string record = revertPathFor(output);
  const bool recorded = GetFileAttributesW(widen(record).c_str()) != INVALID_FILE_ATTRIBUTES;
  for (const FindRemark& remark : findRemarks(report))
    printOut("%s: %s\n", remark.warning ? "warning" : "note", remark.text.c_str());
  printOut("wrote %s at quality %u: %lu bytes, %s (%s%s)\n", output.c_str(),
           qualityOfTargetIndex(report.chosen), static_cast<unsigned long>(report.chosenSize),
           distance(report.chosenSize, bracket.targetBytes).c_str(),
           recorded ? "record in " : "no record", recorded ? record.c_str() : "");
}
