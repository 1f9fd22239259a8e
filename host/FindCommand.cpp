#include "host/FindCommand.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <utility>
#include <vector>

#include "host/HostSequences.h"
#include "host/RevertStore.h"

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;

// A trial that could not be saved; it ends the search.
struct TrialFailed {
  std::string why;
};

struct TrialFile {
  std::string path;
  std::vector<uint8_t> record;  // what the module left in revertInfo
  uint32_t size = 0;
};

// The trials' files beside the output, by quality index. Only the bracket's
// two ends are kept while the search goes on; whatever is still here when the
// object goes is removed, so a failed or refused find leaves nothing behind.
class TrialFiles {
 public:
  explicit TrialFiles(std::string output) : output_(std::move(output)) {}
  ~TrialFiles() {
    for (const auto& kept : files_) DeleteFileA(kept.second.path.c_str());
  }
  TrialFiles(const TrialFiles&) = delete;
  TrialFiles& operator=(const TrialFiles&) = delete;

  std::string pathFor(int32_t index) const {
    return output_ + ".find-q" + std::to_string(qualityOfTargetIndex(index));
  }
  void add(int32_t index, TrialFile file) {
    forget(index);
    files_[index] = std::move(file);
  }
  // Removes every file but those of the bracket's ends and the last trial.
  void keepOnly(const TargetBracket& bracket) {
    for (auto it = files_.begin(); it != files_.end();) {
      const int32_t index = it->first;
      if (index == bracket.upper || index == bracket.lower || index == bracket.probe) {
        ++it;
      } else {
        DeleteFileA(it->second.path.c_str());
        it = files_.erase(it);
      }
    }
  }
  const TrialFile* find(int32_t index) const {
    const auto it = files_.find(index);
    return it == files_.end() ? nullptr : &it->second;
  }
  // Hands the trial's file over to the caller, who has moved it away.
  void release(int32_t index) { files_.erase(index); }

 private:
  void forget(int32_t index) {
    const auto it = files_.find(index);
    if (it == files_.end()) return;
    DeleteFileA(it->second.path.c_str());
    files_.erase(it);
  }

  std::string output_;
  std::map<int32_t, TrialFile> files_;
};

uint32_t fileSize(const std::string& path, bool* known) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  *known = GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) != 0;
  if (!*known) return 0;
  return data.nFileSizeHigh ? UINT32_MAX : data.nFileSizeLow;
}

std::string failureOf(const SequenceReport& report) {
  if (!report.hostError.empty()) return report.hostError;
  for (const StepResult& step : report.steps)
    if (step.result != noErr)
      return std::string(selectorName(step.selector)) + " answered " + std::to_string(step.result);
  return "the save did not complete";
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

// One trial: a batch save at the quality into the trial's file, starting from
// the document's record as it was before the search.
class TrialSaver {
 public:
  TrialSaver(PluginModule& module, HWND owner, Document* document, AcceptedSettings settings,
             TrialFiles& files, FILE* out)
      : module_(module),
        owner_(owner),
        document_(document),
        settings_(settings),
        files_(files),
        out_(out),
        record_(document->revertInfo),
        path_(document->path) {}
  ~TrialSaver() {
    document_->revertInfo = record_;
    document_->path = path_;
  }
  TrialSaver(const TrialSaver&) = delete;
  TrialSaver& operator=(const TrialSaver&) = delete;

  uint32_t measure(unsigned quality, uint32_t target) {
    const int32_t index = int32_t(quality) + 1;
    TrialFile trial;
    trial.path = files_.pathFor(index);
    settings_.quality = int32_t(quality);
    document_->revertInfo = record_;
    document_->path = path_;
    const SequenceReport report =
        saveDocument(module_, owner_, document_, trial.path, &settings_, nullptr);
    // The record goes beside the output in the end, never beside a trial.
    DeleteFileA(revertPathFor(trial.path).c_str());
    bool known = report.succeeded();
    if (known) trial.size = fileSize(trial.path, &known);
    if (!known) {
      DeleteFileA(trial.path.c_str());
      throw TrialFailed{"the batch save at quality " + std::to_string(quality) +
                        " failed: " + failureOf(report)};
    }
    trial.record = document_->revertInfo;
    const uint32_t size = trial.size;
    files_.add(index, std::move(trial));
    trials_++;
    fprintf(out_, "  trial %d: quality %3u gives %lu bytes, %s\n", trials_, quality,
            static_cast<unsigned long>(size), distance(size, target).c_str());
    fflush(out_);
    return size;
  }

 private:
  PluginModule& module_;
  HWND owner_;
  Document* document_;
  AcceptedSettings settings_;
  TrialFiles& files_;
  FILE* out_;
  const std::vector<uint8_t> record_;
  const std::string path_;
  int trials_ = 0;
};

void printEnds(const TargetBracket& bracket, TargetOutcome outcome, FILE* out) {
  switch (outcome) {
    case TargetExactHit:
      fprintf(out, "quality %u gives exactly the target\n", qualityOfTargetIndex(bracket.probe));
      return;
    case TargetAboveAll:
      fprintf(out, "even quality 100 stays below the target (%lu bytes)\n",
              static_cast<unsigned long>(bracket.lowerSize));
      return;
    case TargetBelowAll:
      fprintf(out, "even quality 0 is above the target (%lu bytes)\n",
              static_cast<unsigned long>(bracket.upperSize));
      return;
    case TargetBracketed:
    case TargetCancelled: break;
  }
  fprintf(
      out,
      "bracket: quality %u gives %lu bytes (%lu below), quality %u gives %lu bytes (%lu above)\n",
      qualityOfTargetIndex(bracket.lower), static_cast<unsigned long>(bracket.lowerSize),
      static_cast<unsigned long>(bracket.targetBytes - bracket.lowerSize),
      qualityOfTargetIndex(bracket.upper), static_cast<unsigned long>(bracket.upperSize),
      static_cast<unsigned long>(bracket.upperSize - bracket.targetBytes));
}

// Which trial the nearest-size rule chose, and the hard limit's choice.
void printChoice(const TargetBracket& bracket, TargetOutcome outcome, bool atMost, int32_t chosen,
                 FILE* out) {
  const bool tie =
      outcome == TargetBracketed && bracket.probe == bracket.lower &&
      bracket.upperSize - bracket.targetBytes == bracket.targetBytes - bracket.lowerSize;
  fprintf(out, "the nearest size is quality %u%s\n", qualityOfTargetIndex(bracket.probe),
          tie ? " (a tie: the smaller file)" : "");
  if (!atMost) return;
  if (chosen == targetIndexBelowAll) {
    fprintf(out, "no quality gives a file of at most %lu bytes: nothing was written\n",
            static_cast<unsigned long>(bracket.targetBytes));
  } else {
    fprintf(out, "at most the target: quality %u\n", qualityOfTargetIndex(chosen));
  }
}

// Puts the chosen trial's file in place of the output, its record beside it.
bool keepTrial(TrialFiles& files, int32_t chosen, const std::string& output, Document* document,
               uint32_t target, FILE* out) {
  const TrialFile* kept = files.find(chosen);
  if (!kept || !MoveFileExA(kept->path.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    fprintf(out, "%s: cannot replace it with the chosen file (error %lu): nothing was written\n",
            output.c_str(), GetLastError());
    return false;
  }
  const TrialFile chosenFile = *kept;
  files.release(chosen);
  document->revertInfo = chosenFile.record;
  document->path = output;
  if (!storeRevertInfo(output, chosenFile.record)) {
    fprintf(out, "%s: cannot store the document's record\n", revertPathFor(output).c_str());
    return false;
  }
  fprintf(out, "wrote %s at quality %u: %lu bytes, %s (record in %s)\n", output.c_str(),
          qualityOfTargetIndex(chosen), static_cast<unsigned long>(chosenFile.size),
          distance(chosenFile.size, target).c_str(), revertPathFor(output).c_str());
  fflush(out);
  return true;
}

}  // namespace

bool parseTargetSize(const char* text, uint32_t* bytes) {
  if (!text || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long number = strtoull(text, &end, 10);
  unsigned long long unit = 1;
  if (*end == 'k' || *end == 'K') {
    unit = 1024;
    end++;
  } else if (*end == 'm' || *end == 'M') {
    unit = 1024 * 1024;
    end++;
  }
  if (*end || errno == ERANGE || number == 0 || number > UINT32_MAX / unit) return false;
  *bytes = uint32_t(number * unit);
  return true;
}

int takeFindOption(int argc, char** argv, int* index, FindOptions* options) {
  const std::string argument = argv[*index];
  if (argument == "--at-most") {
    options->atMost = true;
    return 1;
  }
  if (argument != "--target") return 0;
  if (*index + 1 >= argc || !parseTargetSize(argv[*index + 1], &options->targetBytes)) {
    options->problem = "--target needs a size such as 200K, 1M or 500000 (bytes)";
    return -1;
  }
  ++*index;
  return 1;
}

std::string findUsageProblem(const std::string& command, const FindOptions& options) {
  if (command == "find") return options.targetBytes ? "" : "find needs --target SIZE";
  if (options.targetBytes || options.atMost)
    return "--target and --at-most belong to the find command";
  return "";
}

int findAndSave(PluginModule& module, HWND owner, Document* document, const std::string& output,
                const AcceptedSettings& settings, const FindOptions& options, FILE* out) {
  TargetBracket bracket;
  bracket.targetBytes = options.targetBytes;
  fprintf(out, "find the quality for %lu bytes%s, one batch save through the module a trial:\n",
          static_cast<unsigned long>(bracket.targetBytes),
          options.atMost ? " at most" : " (the nearest size)");
  TrialFiles files(output);
  TargetOutcome outcome;
  try {
    TrialSaver saver(module, owner, document, settings, files, out);
    outcome = runTargetSearch(
        bracket, [&](unsigned quality) { return saver.measure(quality, bracket.targetBytes); },
        [&](const TargetBracket& now) {
          files.keepOnly(now);
          return true;
        });
  } catch (const TrialFailed& failed) {
    fprintf(out, "%s\nnothing was written\n", failed.why.c_str());
    return exitFailure;
  }
  printEnds(bracket, outcome, out);
  const int32_t chosen = options.atMost ? atMostTargetIndex(bracket, outcome) : bracket.probe;
  printChoice(bracket, outcome, options.atMost, chosen, out);
  if (chosen == targetIndexBelowAll) return exitFailure;
  return keepTrial(files, chosen, output, document, bracket.targetBytes, out) ? exitSuccess
                                                                              : exitFailure;
}
