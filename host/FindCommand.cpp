#include "host/FindCommand.h"

#include <stdio.h>

#include <map>
#include <memory>
#include <utility>

#include "host/ConsoleText.h"
#include "host/HostSequences.h"
#include "host/Interruption.h"
#include "host/PausePoint.h"
#include "host/PendingFile.h"
#include "host/RevertStore.h"
#include "host/SavePlacement.h"
#include "host/TextEncoding.h"

namespace {

// A trial that could not be saved; it ends the search.
struct TrialFailed {
  std::string why;
};

struct TrialFile {
  std::unique_ptr<PendingFile> jpeg;
  std::vector<uint8_t> record;  // what the module left in revertInfo
};

// The trials' files by quality index. Only the bracket's ends and the last
// trial are kept while the search goes on, the only ones it can choose; the
// files still here when the object goes are removed with their PendingFile.
class TrialFiles {
 public:
  explicit TrialFiles(std::string output) : output_(std::move(output)) {}

  PendingFile& fresh(int32_t index) {
    files_.erase(index);
    std::string path = output_ + ".find-q" + std::to_string(qualityOfTargetIndex(index)) + ".part";
    files_[index].jpeg.reset(new PendingFile(output_, std::move(path)));
    return *files_[index].jpeg;
  }
  void keepOnly(const TargetBracket& bracket) {
    for (auto it = files_.begin(); it != files_.end();) {
      const int32_t index = it->first;
      const bool kept = index == bracket.upper || index == bracket.lower || index == bracket.probe;
      it = kept ? std::next(it) : files_.erase(it);
    }
  }
  TrialFile* find(int32_t index) {
    const auto it = files_.find(index);
    return it == files_.end() ? nullptr : &it->second;
  }

 private:
  std::string output_;
  std::map<int32_t, TrialFile> files_;
};

bool sizeOfFile(const std::string& path, uint32_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return false;
  *size = data.nFileSizeHigh ? UINT32_MAX : data.nFileSizeLow;
  return true;
}

std::string failureOf(const SequenceReport& sequence) {
  if (!sequence.hostError.empty()) return sequence.hostError;
  for (const StepResult& step : sequence.steps)
    if (step.result != noErr)
      return std::string(selectorName(step.selector)) + " answered " + std::to_string(step.result);
  return "the size of its file cannot be read";
}

// One trial: a batch save at the quality into the trial's file, starting from
// the document's record as it was before the search.
class TrialSaver {
 public:
  TrialSaver(PluginModule& module, HWND owner, Document* document, const AcceptedSettings& settings,
             TrialFiles& files, FindReport& report, TrialObserver observer)
      : module_(module),
        owner_(owner),
        document_(document),
        settings_(settings),
        files_(files),
        report_(report),
        observer_(observer),
        original_(document->revertInfo) {}
  // Every trial leaves the record as it found it, a failed one too.
  ~TrialSaver() { document_->revertInfo = original_; }
  TrialSaver(const TrialSaver&) = delete;
  TrialSaver& operator=(const TrialSaver&) = delete;

  uint32_t measure(unsigned quality) {
    const int32_t index = int32_t(quality) + 1;
    PendingFile& jpeg = files_.fresh(index);
    AcceptedSettings trialSettings = settings_;
    trialSettings.quality = int32_t(quality);
    const SequenceReport sequence = writeDocument(module_, owner_, document_, jpeg, &trialSettings);
    uint32_t size = 0;
    if (!sequence.succeeded() || !sizeOfFile(jpeg.path(), &size))
      throw TrialFailed{"the batch save at quality " + std::to_string(quality) +
                        " failed: " + failureOf(sequence)};
    files_.find(index)->record = document_->revertInfo;
    document_->revertInfo = original_;
    report_.trials.push_back({quality, size});
    if (observer_) observer_(report_);
    pausePoint("find-trial");
    if (interrupted()) throw TrialFailed{"stopped by " + interruptedSignalName()};
    return size;
  }

 private:
  PluginModule& module_;
  HWND owner_;
  Document* document_;
  const AcceptedSettings& settings_;
  TrialFiles& files_;
  FindReport& report_;
  TrialObserver observer_;
  const std::vector<uint8_t> original_;
};

uint32_t sizeOfTrial(const FindReport& report, int32_t index) {
  for (const FindTrial& trial : report.trials)
    if (trial.quality == qualityOfTargetIndex(index)) return trial.size;
  return 0;
}

// How far a size lies from the target, in words.
std::string distance(uint32_t size, uint32_t target) {
  if (size == target) return "exactly the target";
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

FindReport findAndSave(PluginModule& module, HWND owner, Document* document,
                       const std::string& output, const AcceptedSettings& settings,
                       uint32_t targetBytes, bool atMost, TrialObserver observer, bool keepRecord) {
  FindReport report;
  report.bracket.targetBytes = targetBytes;
  report.atMost = atMost;
  if (targetBytes == 0) {
    report.error = "the target size must be at least 1 byte";
    return report;
  }
  // A refused output is known before the first trial, so no search is spent on it.
  if (!isReplaceable(output, &report.error) || !isReplaceable(revertPathFor(output), &report.error))
    return report;
  TrialFiles files(output);
  try {
    TrialSaver saver(module, owner, document, settings, files, report, observer);
    report.outcome = runTargetSearch(
        report.bracket, [&](unsigned quality) { return saver.measure(quality); },
        [&](const TargetBracket& now) {
          files.keepOnly(now);
          return true;
        });
  } catch (const TrialFailed& failed) {
    report.error = failed.why;
    return report;
  }
  report.searched = true;
  report.chosen = atMost ? atMostTargetIndex(report.bracket, report.outcome) : report.bracket.probe;
  if (report.chosen == targetIndexBelowAll) return report;
  report.chosenSize = sizeOfTrial(report, report.chosen);
  TrialFile* kept = files.find(report.chosen);
  const std::vector<uint8_t> original = document->revertInfo;
  document->revertInfo = kept->record;
  report.written = placeDocument(*kept->jpeg, document, &report.error, keepRecord);
  if (!report.written) document->revertInfo = original;
  return report;
}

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
  if (!report.written) return;
  // Written with --no-record, the file has no record beside it.
  const std::string record = revertPathFor(output);
  const bool recorded = GetFileAttributesW(widen(record).c_str()) != INVALID_FILE_ATTRIBUTES;
  printOut("wrote %s at quality %u: %lu bytes, %s (%s%s)\n", output.c_str(),
           qualityOfTargetIndex(report.chosen), static_cast<unsigned long>(report.chosenSize),
           distance(report.chosenSize, bracket.targetBytes).c_str(),
           recorded ? "record in " : "no record", recorded ? record.c_str() : "");
}
