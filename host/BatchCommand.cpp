#include "host/BatchCommand.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "api/TargetSizeRule.h"
#include "host/BatchPlan.h"
#include "host/BatchReport.h"
#include "host/BatchWorkers.h"
#include "host/ConsoleText.h"
#include "host/FindCommand.h"
#include "host/HostSequences.h"
#include "host/InputCheck.h"
#include "host/Interruption.h"
#include "host/JpegCheck.h"
#include "host/LosslessSave.h"
#include "host/MetadataReport.h"
#include "host/Netpbm.h"
#include "host/QualityFloor.h"
#include "host/RevertStore.h"
#include "host/SystemError.h"
#include "host/TextEncoding.h"

namespace {

// The counter's starting point is arbitrary, so only the difference of two readings means
// anything.
double secondsNow() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return double(count.QuadPart) / double(frequency.QuadPart);
}

// Folds A to Z only; the bytes of multi-byte UTF-8 characters pass through unchanged.
std::string lowered(std::string text) {
  for (char& c : text) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// A key for comparing paths, not for opening them: relative and absolute spellings of one file
// come out alike. A path that cannot be resolved within MAX_PATH is compared as given, lowered.
std::string fullPath(const std::string& path) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(widen(path).c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? lowered(utf8Of(std::wstring(full, length)))
                                         : lowered(path);
}

// Only the last extension is dropped: in\a.b.png with the folder out gives out\a.b.jpg. A dot at
// the very start is part of the name, so .png gives .png.jpg. Inputs that differ only in folder or
// extension get the same output, which batchOutputs refuses.
std::string outputFor(const std::string& input, const std::string& outDir) {
  const size_t slash = input.find_last_of("\\/");
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  const bool separated = !outDir.empty() && (outDir.back() == '\\' || outDir.back() == '/');
  return outDir + (separated ? "" : "\\") + name + ".jpg";
}

// Answers 0 for a file whose attributes cannot be read, the same as for an empty one.
uint64_t sizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool makeFolder(const std::string& path, std::string* error) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    *error = path + " is a file, not a folder for the outputs";
    return false;
  }
  // Creates the last level only; the parent folder must already exist.
  if (CreateDirectoryW(widen(path).c_str(), nullptr)) return true;
  *error = path + ": cannot create the folder (" + systemErrorText(GetLastError()) + ")";
  return false;
}

// The host's own error comes first, then the first step that answered anything but noErr. The last
// text covers a report in which no step failed and yet nothing came of it.
std::string failureOf(const SequenceReport& report) {
  if (!report.hostError.empty()) return report.hostError;
  for (const StepResult& step : report.steps)
    if (step.result != noErr)
      return std::string(selectorName(step.selector)) + " answered " + std::to_string(step.result);
  return "the module gave no image";
}

// Opens an input as the single-file commands do, without their step lines.
// `rowsInFile`: a netpbm input's rows may stay in its file (the host changes
// no pixel before the save).
bool openBatchInput(PluginModule& module, HWND owner, const std::string& path, bool rowsInFile,
                    Document* document, FileOutcome* outcome) {
  const InputKind kind = checkInputFile(path, &outcome->error);
  if (kind == InputKind::refused) return false;
  // A file the host refuses stays refused; one that could not be read may
  // have lacked only memory.
  outcome->retryable = true;
  if (kind == InputKind::netpbm) {
    // The rows stay in the file: a save in bands then holds one band of it.
    if (!(rowsInFile ? openNetpbmRows(path, document, &outcome->error)
                     : readNetpbm(path, document, &outcome->error)))
      return false;
    document->revertInfo = loadRevertInfo(path, storedRecordSize());
    return true;
  }
  const SequenceReport opened = openDocument(module, owner, path, document);
  if (!opened.succeeded()) {
    outcome->error = "the open failed: " + failureOf(opened);
    return false;
  }
  JpegWarnings warnings;
  checkJpegData(path, &warnings);
  if (warnings.count > 0) outcome->note = "damaged: " + warnings.first;
  return true;
}

// The settings for one input: those given, with --quality same the input's own.
bool settingsFor(const BatchOptions& options, const Document& document, AcceptedSettings* settings,
                 FileOutcome* outcome) {
  *settings = options.settings;
  if (!options.qualitySame) return true;
  settings->quality = originalQuality(document);
  settings->smallerFile = originalSmallerFile(document) ? 1 : 0;
  if (!options.samplingGiven) takeOriginalSampling(document, settings);
  if (settings->quality != 0) return true;
  outcome->error = "--quality same needs a JPEG file: this input has no original quality";
  return false;
}

uint64_t freeAddressSpace() {
  MEMORYSTATUSEX memory = {};
  memory.dwLength = sizeof memory;
  return GlobalMemoryStatusEx(&memory) ? memory.ullAvailVirtual : 0;
}

void addNote(FileOutcome* outcome, const std::string& note) {
  outcome->note += (outcome->note.empty() ? "" : "; ") + note;
}

// A find with a floor and no target: each file at its own floor.
void floorOne(PluginModule& module, HWND owner, const BatchOptions& options,
              const AcceptedSettings& settings, uint32_t budget, int32_t trialWorkers,
              Document* document, FileOutcome* outcome) {
  const FloorReport floor =
      findQualityFloor(module, owner, document, outcome->output, settings, options.minSsim,
                       trialWorkers, options.keepRecord, nullptr, budget);
  outcome->trialWorkers = floor.sizing.workersUsed;
  outcome->written = floor.written;
  if (floor.written) outcome->quality = floor.chosen;
  if (!floor.written)
    outcome->error = !floor.error.empty() ? floor.error : "even quality 100 stays below the floor";
}

// `trialWorkers` above 0 caps a find's trial workers (a file worked on again
// alone gets one).
void saveOne(PluginModule& module, HWND owner, const BatchOptions& options, uint64_t share,
             int32_t trialWorkers, Document* document, FileOutcome* outcome) {
  // What the host changed, on the file's line.
  std::vector<std::string> notes;
  document->metadata = strippedMetadata(document->metadata, options.stripKinds, &notes);
  if (options.dpi) setPrintResolution(document, options.dpi);
  const bool prepared = preparePixels(document, options.pixels, &notes, &outcome->error);
  for (const std::string& line : notes) outcome->note += (outcome->note.empty() ? "" : "; ") + line;
  if (!prepared) return;
  AcceptedSettings settings;
  outcome->retryable = false;
  if (!settingsFor(options, *document, &settings, outcome)) return;
  if (options.lossless) {
    std::string error;
    if (checkInputFile(outcome->input, &error) != InputKind::jpeg) {
      outcome->error = "--lossless needs a JPEG file, whose coefficients it copies";
      return;
    }
    if (document->mode() == plugInModeCMYKColor) {
      outcome->error = "--lossless saves grayscale and colour JPEG files, not CMYK";
      return;
    }
    const LosslessChoices choices{settings.progressive != 0, settings.optimizeHuffman != 0,
                                  options.dpi};
    outcome->written = saveLossless(outcome->input, document, outcome->output, choices,
                                    options.keepRecord, &outcome->error);
    outcome->quality = originalQuality(*document);
    return;
  }
  outcome->retryable = true;
  if (options.find) {
    const uint32_t budget = trialAddressBudget(share, document->byteCount());
    if (options.targetBytes == 0)
      return floorOne(module, owner, options, settings, budget, trialWorkers, document, outcome);
    FindBounds bounds;
    bounds.highestQuality = highestFindQuality(*document, options.allowAboveOriginal);
    bounds.floorWins = true;
    const FindReport found = findAndSave(
        module, owner, document, outcome->output, settings, options.targetBytes, options.atMost,
        nullptr, options.keepRecord, options.minSsim, trialWorkers, budget, bounds);
    outcome->trialWorkers = found.sizing.workersUsed;
    outcome->written = found.written;
    if (found.written) {
      outcome->quality = int(qualityOfTargetIndex(found.chosen));
      for (const FindRemark& remark : findRemarks(found))
        addNote(outcome, (remark.warning ? "warning: " : "") + remark.text);
    }
    if (!found.written)
      outcome->error = !found.error.empty() ? found.error : "no quality gives at most the target";
    return;
  }
  const SequenceReport saved = saveDocument(module, owner, document, outcome->output, &settings,
                                            nullptr, options.keepRecord);
  outcome->written = saved.succeeded();
  outcome->quality = settings.quality;
  if (!outcome->written) outcome->error = failureOf(saved);
}

// The files of a batch, handed out in turn to the workers, and what became of each.
class BatchRun {
 public:
  // `share`: the address space each file worked on at once may take;
  // `trialWorkers`: the threads each find's trials may take.
  BatchRun(const BatchOptions& options, std::vector<FileOutcome> outcomes, uint64_t share,
           int32_t trialWorkers)
      : options_(options),
        outcomes_(std::move(outcomes)),
        share_(share),
        trialWorkers_(trialWorkers) {}

  // The workers pass the module no owner window: a batch shows no dialog,
  // and a window of each worker's own gave each worker an X connection whose
  // input method read the compose tables twice, 0.5 s of processor time in a
  // batch of 40 photographs 15 at once (0.32 s against 0.25 s without). A
  // box the module shows on a failure is then a top-level window of the
  // process, which the unattended watcher closes all the same.
  void work(PluginModule& module) {
    for (size_t index = next_++; index < outcomes_.size(); index = next_++) {
      if (interrupted()) return;
      FileOutcome& outcome = outcomes_[index];
      workOn(module, nullptr, outcome, share_, trialWorkers_);
      std::lock_guard<std::mutex> lock(printing_);
      // A file that failed beside others may have lacked only room: it is
      // worked on again alone before it counts as failed.
      if (!outcome.written && outcome.retryable && (filesAtOnce_ > 1 || options_.find) &&
          !interrupted()) {
        printRetryLine(outcome);
        retries_.push_back(index);
        continue;
      }
      printFileLine(outcome, ++finished_, outcomes_.size());
    }
  }

  // The files that failed beside others, each alone, with the whole address
  // space and one trial worker: what one worker can do is never left undone
  // for lack of room.
  void retryAlone(PluginModule& module, uint64_t addressSpace) {
    for (size_t index : retries_) {
      FileOutcome& outcome = outcomes_[index];
      if (interrupted()) {
        outcome.done = false;
        continue;
      }
      const double before = outcome.seconds;
      const std::string firstError = outcome.error;
      outcome.error.clear();
      outcome.note.clear();
      workOn(module, nullptr, outcome, addressSpace, 1);
      outcome.seconds += before;
      if (outcome.written)
        outcome.note = "worked on again alone after \"" + firstError + "\"" +
                       (outcome.note.empty() ? "" : "; ") + outcome.note;
      else
        outcome.error += " (alone, with one trial worker; the first time: " + firstError + ")";
      printFileLine(outcome, ++finished_, outcomes_.size());
    }
  }
  void failWorker(const std::string& error) {
    std::lock_guard<std::mutex> lock(printing_);
    printError("%s\n", error.c_str());
  }
  const std::vector<FileOutcome>& outcomes() const { return outcomes_; }
  void setFilesAtOnce(unsigned count) { filesAtOnce_ = count; }

 private:
  void workOn(PluginModule& module, HWND owner, FileOutcome& outcome, uint64_t share,
              int32_t trialWorkers) {
    const double start = secondsNow();
    outcome.inputBytes = sizeOf(outcome.input);
    outcome.retryable = false;
    Document document;
    // Flattening and shrinking rewrite the pixels, which must then be at hand.
    const bool rowsInFile = !options_.pixels.flatten && !options_.pixels.box.limits();
    if (openBatchInput(module, owner, outcome.input, rowsInFile, &document, &outcome))
      saveOne(module, owner, options_, share, trialWorkers, &document, &outcome);
    if (outcome.written) outcome.outputBytes = sizeOf(outcome.output);
    outcome.seconds = secondsNow() - start;
    outcome.done = true;
  }

  const BatchOptions& options_;
  std::vector<FileOutcome> outcomes_;
  uint64_t share_;
  int32_t trialWorkers_;
  std::atomic<size_t> next_{0};
  size_t finished_ = 0;
  unsigned filesAtOnce_ = 1;
  std::vector<size_t> retries_;  // under printing_
  std::mutex printing_;
};

void runWorker(BatchRun& run, PluginModule& first, unsigned worker) {
  // Worker 0 uses the caller's module and the others load copies of their own, so that no two
  // threads run the same one. A copy must live until work returns.
  if (worker == 0) return run.work(first);
  ModuleCopy copy;
  std::string error;
  if (!copy.load(first.path(), worker, &error)) return run.failWorker(error);
  run.work(copy.module());
}

// The processors shared out among the files worked on at once. Each module
// copy counts the processors as its own: 15 finds at once on 15 processors
// would each start a worker per processor, and the parallel search's
// speculative trials, idle processors' work when one file runs alone, would
// then take the others' processors. The choice is the same at any count.
int32_t trialWorkersPerFile(unsigned files) {
  if (files <= 1) return 0;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const unsigned share = unsigned(system.dwNumberOfProcessors) / files;
  return int32_t(share > 0 ? share : 1);
}

}  // namespace

bool batchOutputs(const BatchOptions& options, std::vector<std::string>* outputs,
                  std::string* error) {
  outputs->clear();
  std::vector<std::string> inputsSeen;
  for (const std::string& input : options.inputs) inputsSeen.push_back(fullPath(input));
  std::vector<std::string> seen;
  for (const std::string& input : options.inputs) {
    const std::string output = outputFor(input, options.outDir);
    const std::string key = fullPath(output);
    // One key is pushed for each input passed, so seen[i] belongs to options.inputs[i] and the
    // message can name both files.
    for (size_t i = 0; i < seen.size(); i++)
      if (seen[i] == key) {
        *error = options.inputs[i] + " and " + input + " would both be written as " + output;
        return false;
      }
    // Compared with the whole list, later inputs and this one included: saving a.jpg into its own
    // folder is refused before anything is overwritten.
    for (const std::string& in : inputsSeen)
      if (in == key) {
        *error = output + " would replace an input of this run";
        return false;
      }
    seen.push_back(key);
    outputs->push_back(output);
  }
  return true;
}

uint32_t trialAddressBudget(uint64_t share, uint64_t documentBytes) {
  // The host's document, and the module's copy that the measures read.
  const uint64_t held = 2 * documentBytes;
  // A share of 256 MB and a document of 54 MB leave 148 MB. When nothing is left the answer is 1,
  // not 0, because planWorkersFor takes a budget of 0 as no limit.
  const uint64_t left = share > held ? share - held : 1;
  return left > UINT32_MAX ? UINT32_MAX : uint32_t(left);
}

int runBatch(PluginModule& module, const BatchOptions& options,
             std::vector<FileOutcome>* finalOutcomes) {
  std::vector<std::string> outputs;
  std::string error;
  if (!makeFolder(options.outDir, &error) || !batchOutputs(options, &outputs, &error)) {
    printError("%s\n", error.c_str());
    return 1;
  }
  std::vector<FileOutcome> outcomes(options.inputs.size());
  for (size_t i = 0; i < outcomes.size(); i++) {
    outcomes[i].input = options.inputs[i];
    outcomes[i].output = outputs[i];
  }
  // What each file holds at once, planned before any is opened.
  std::vector<std::vector<uint64_t>> blocks;
  uint64_t largestFile = 0;
  for (const FileOutcome& outcome : outcomes) {
    blocks.push_back(fileBlocks(imageBytesOf(outcome.input), options.find, options.settings));
    uint64_t total = 0;
    for (uint64_t size : blocks.back()) total += size;
    largestFile = std::max(largestFile, total);
  }
  const unsigned most = batchWorkerCount(options.jobs, outcomes.size(), largestFile);
  // A planted address space stands for the whole free space, in one region.
  const std::vector<uint64_t> regions =
      options.addressSpace ? std::vector<uint64_t>{options.addressSpace} : freeAddressRegions();
  const FilesAtOnce plan = filesAtOnce(blocks, most, regions);
  const unsigned workers = plan.count;
  // Every batch, whether it makes copies or not: a killed batch's copies
  // would otherwise wait for a batch with more than one worker.
  removeStaleModuleCopies();
  std::string why;
  if (plan.lowered)
    why = " (the address space holds no more of these files at once" +
          (options.jobs > workers ? "; -j " + std::to_string(options.jobs) + " was asked)"
                                  : std::string(")"));
  printOut("%s %u file%s into %s, %u at a time%s:\n", options.find ? "find" : "save",
           unsigned(outcomes.size()), outcomes.size() == 1 ? "" : "s", options.outDir.c_str(),
           workers, why.c_str());
  const uint64_t addressSpace = options.addressSpace ? options.addressSpace : freeAddressSpace();
  // Each file's finds and saves plan within the part the files at once were
  // planned with, not beside the room kept for the process and the workers.
  BatchRun run(options, std::move(outcomes), fileShare(addressSpace, workers),
               trialWorkersPerFile(workers));
  run.setFilesAtOnce(workers);
  std::vector<std::thread> threads;
  for (unsigned worker = 0; worker < workers; worker++)
    threads.emplace_back([&run, &module, worker] { runWorker(run, module, worker); });
  for (std::thread& thread : threads) thread.join();
  run.retryAlone(module, fileShare(addressSpace, 1));
  if (finalOutcomes) *finalOutcomes = run.outcomes();
  return printSummary(run.outcomes()) ? 0 : 1;
}
