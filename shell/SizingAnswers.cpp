#include "shell/SizingAnswers.h"

#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "engine/job/CompressionJob.h"
#include "engine/job/JobSizingSource.h"
#include "engine/settings/SettingsTable.h"
#include "engine/sizing/SizingRun.h"
#include "engine/sizing/WorkerPlan.h"
#include "engine/threads/HelperThreads.h"
#include "shell/FinishedStreamSave.h"

namespace {

bool hasVersion2(const SizingRequest* request) { return request->version >= sizingRequestVersion; }

// The entry's settings as the setters would leave them on this job.
SizingRequestItem itemOf(const SizingEntry& entry, const CompressionJob& job) {
  SizingRequestItem item;
  item.settings = clampedSettings(sizingSettings(entry), job.mask != nullptr);
  item.withMeasures = entry.withMeasures != 0;
  return item;
}

void answerEntry(const SizingAnswer& answer, SizingEntry* entry) {
  entry->result = answer.state == TrialState::measured ? 0
                  : answer.error                       ? answer.error
                                                       : errGeneric;
  entry->bytes = answer.bytes;
  entry->ssim = answer.ssim;
  entry->psnr = answer.psnr;
}

struct KeptFile {
  SizingEntry entry = {};  // as answered
  SizingRequestItem item;
  GrowingBuffer bytes;
};

// The measured files a request keeps for the host's choice, each freed as
// soon as the host says it can no longer be chosen.
class KeptFiles {
 public:
  // A file of its own for each item whose entry asks to keep it.
  void lend(const SizingEntry* entries, std::vector<SizingRequestItem>& items) {
    lent_.clear();
    lent_.resize(items.size());
    for (size_t i = 0; i < items.size(); i++) {
      if (!entries[i].keepFile) continue;
      lent_[i].reset(new (std::nothrow) KeptFile);
      if (!lent_[i]) throw errNoMemory;
      lent_[i]->item = items[i];
      items[i].keepFile = &lent_[i]->bytes;
    }
  }
  // Keeps the lent files of the measured entries; the others go.
  void takeAnswered(const SizingEntry* entries) {
    for (size_t i = 0; i < lent_.size(); i++) {
      if (!lent_[i] || entries[i].result != 0) continue;
      lent_[i]->entry = entries[i];
      lent_[i]->item.keepFile = nullptr;
      kept_.push_back(std::move(lent_[i]));
    }
    lent_.clear();
  }
  // Asks the host about each file after a round; without its procedure
  // every file stays until the request ends, and none is saved.
  void askHost(SizingRequest* request) {
    chosen_ = nullptr;
    if (!request->keepFile) return;
    std::vector<std::unique_ptr<KeptFile>> still;
    for (std::unique_ptr<KeptFile>& file : kept_) {
      const int32_t answer = request->keepFile(request, &file->entry);
      if (answer == sizingDropFile) continue;
      if (answer == sizingSaveThisFile) chosen_ = file.get();
      still.push_back(std::move(file));
    }
    kept_.swap(still);
  }
  uint64_t bytes() const {
    uint64_t total = 0;
    for (const std::unique_ptr<KeptFile>& file : kept_) total += file->bytes.size();
    return total;
  }
  const KeptFile* chosen() const { return chosen_; }

 private:
  std::vector<std::unique_ptr<KeptFile>> lent_;
  std::vector<std::unique_ptr<KeptFile>> kept_;
  const KeptFile* chosen_ = nullptr;
};

// The budget left to this round's trials once the kept files are counted;
// 0 when the host set none.
uint64_t roundBudget(const SizingRequest* request, const KeptFiles& kept) {
  if (!hasVersion2(request) || request->addressBudget == 0) return 0;
  const uint64_t keptBytes = kept.bytes();
  // A budget the kept files already fill still lets one worker run.
  return keptBytes < request->addressBudget ? request->addressBudget - keptBytes : 1;
}

void answerRound(SizingRequest* request, CompressionJob& job, WorkerStores& stores,
                 KeptFiles& kept) {
  const size_t count = size_t(request->entryCount);
  std::vector<SizingRequestItem> items(count);
  bool regions = false;
  for (size_t i = 0; i < count; i++) {
    items[i] = itemOf(request->entries[i], job);
    regions |= items[i].settings.smoothRegion != Both;
  }
  if (hasVersion2(request)) kept.lend(request->entries, items);
  const SizingSource source = sizingSourceOf(job, regions);
  const WorkerPlan plan = planWorkers(source.shape, items.data(), count,
                                      unsigned(request->workersAsked), roundBudget(request, kept));
  std::vector<SizingAnswer> answers(count);
  measureAll(source, items.data(), answers.data(), count, plan.workers, &stores);
  for (size_t i = 0; i < count; i++) answerEntry(answers[i], &request->entries[i]);
  if (hasVersion2(request)) kept.takeAnswered(request->entries);
  request->workersUsed = int32_t(plan.workers);
  strncpy(request->workersWhy, plan.why, sizeof request->workersWhy - 1);
  request->workersWhy[sizeof request->workersWhy - 1] = 0;
}

// The fingerprint of the job's pixels, without the mask, that a file kept for
// the host's save is identified by: taken on a helper beside the rounds'
// trials where a processor is spare, since after the last round the
// 18-megapixel image's took 14 ms before the host could write its file.
// Threads: the helper reads the job's pixels, which nothing writes while the
// request runs, and writes print_ alone; value() and the destructor join it.
class PixelPrint {
 public:
  explicit PixelPrint(const CompressionJob& job) : job_(job) {
    onHelper_ = helpers_.start(1, printMain, this) == 1;
  }
  ~PixelPrint() { helpers_.waitAll(); }
  PixelPrint(const PixelPrint&) = delete;
  PixelPrint& operator=(const PixelPrint&) = delete;

  // Taken here when no helper took it.
  uint64_t value() {
    helpers_.waitAll();
    if (!onHelper_) take();
    onHelper_ = true;
    return print_;
  }

 private:
  static unsigned __stdcall printMain(void* context) {
    static_cast<PixelPrint*>(context)->take();
    return 0;
  }
  void take() {
    print_ = imageFingerprint(job_.pixels, job_.rowBytes, job_.width, job_.height, nullptr, 0);
  }

  const CompressionJob& job_;
  uint64_t print_ = 0;
  bool onHelper_ = false;
  HelperThreads helpers_;
};

// The chosen file as the stream that a write of the job with its settings
// recognises as its own (shell/FinishedStreamSave.h).
std::unique_ptr<FinishedStream> streamForSave(const KeptFile& file, CompressionJob& job,
                                              PixelPrint* print) {
  const CompressionSettings& settings = file.item.settings;
  job.setMode(RunIdle);
  job.setSettings(settings);
  std::unique_ptr<FinishedStream> stream(new (std::nothrow)
                                             FinishedStream(job.settings(), job.metadata.choice));
  if (!stream) throw errNoMemory;
  stream->append(file.bytes.data(), file.bytes.size());
  if (!print) {
    stream->image = imageIdentityOf(job);
    return stream;
  }
  const uint64_t pixelPrint = print->value();
  stream->image = imageIdentityOf(job, &pixelPrint);
  return stream;
}

}  // namespace

std::unique_ptr<FinishedStream> answerSizingRequest(SizingRequest* request, CompressionJob& job) {
  if ((request->version != sizingRequestVersion && request->version != sizingRequestVersion1) ||
      !request->entries || request->entryCapacity < 0)
    throw errParameter;
  if (hasVersion2(request)) request->fileKeptForSave = 0;
  // The workers' coefficients stay put from round to round.
  std::unique_ptr<WorkerStores> stores(new (std::nothrow) WorkerStores);
  if (!stores) throw errNoMemory;
  // Only a host that decides on the kept files can have one saved.
  std::unique_ptr<PixelPrint> print;
  if (hasVersion2(request) && request->keepFile) {
    print.reset(new (std::nothrow) PixelPrint(job));
    if (!print) throw errNoMemory;
  }
  KeptFiles kept;
  for (;;) {
    if (request->entryCount < 0 || request->entryCount > request->entryCapacity) throw errParameter;
    answerRound(request, job, *stores, kept);
    const bool more = request->nextRound && request->nextRound(request);
    if (hasVersion2(request)) kept.askHost(request);
    if (!more) break;
  }
  if (!kept.chosen()) return nullptr;
  std::unique_ptr<FinishedStream> stream = streamForSave(*kept.chosen(), job, print.get());
  request->fileKeptForSave = 1;
  return stream;
}
