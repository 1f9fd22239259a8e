#include "shell/SizingAnswers.h"

#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include "engine/CompressionJob.h"
#include "engine/SizingRun.h"
#include "engine/WorkerPlan.h"

namespace {

uint8_t percent(int32_t value) { return uint8_t(value < 0 ? 0 : value > 100 ? 100 : value); }

// The entry's settings as the setters would leave them on this job.
SizingRequestItem itemOf(const SizingEntry& entry, const CompressionJob& job) {
  SizingRequestItem item;
  item.settings.quality = percent(entry.quality);
  item.settings.smoothing = percent(entry.smoothing);
  item.settings.progressive = entry.progressive ? 1 : 0;
  item.settings.betterImage = entry.betterImage ? 1 : 0;
  item.settings.optimizeHuffman = entry.optimizeHuffman ? 1 : 0;
  const bool region = entry.smoothRegion == Fore || entry.smoothRegion == Back;
  item.settings.smoothRegion = region && job.mask ? entry.smoothRegion : uint8_t(Both);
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

void answerRound(SizingRequest* request, CompressionJob& job, WorkerStores& stores) {
  const size_t count = size_t(request->entryCount);
  std::vector<SizingRequestItem> items(count);
  bool regions = false;
  for (size_t i = 0; i < count; i++) {
    items[i] = itemOf(request->entries[i], job);
    regions |= items[i].settings.smoothRegion != Both;
  }
  const SizingSource source = sizingSourceOf(job, regions);
  const WorkerPlan plan =
      planWorkers(source.shape, items.data(), count, unsigned(request->workersAsked));
  std::vector<SizingAnswer> answers(count);
  measureAll(source, items.data(), answers.data(), count, plan.workers, &stores);
  for (size_t i = 0; i < count; i++) answerEntry(answers[i], &request->entries[i]);
  request->workersUsed = int32_t(plan.workers);
  strncpy(request->workersWhy, plan.why, sizeof request->workersWhy - 1);
  request->workersWhy[sizeof request->workersWhy - 1] = 0;
}

}  // namespace

void answerSizingRequest(SizingRequest* request, CompressionJob& job) {
  if (request->version != sizingRequestVersion || !request->entries || request->entryCapacity < 0)
    throw errParameter;
  // The workers' coefficients stay put from round to round.
  std::unique_ptr<WorkerStores> stores(new (std::nothrow) WorkerStores);
  if (!stores) throw errNoMemory;
  for (;;) {
    if (request->entryCount < 0 || request->entryCount > request->entryCapacity) throw errParameter;
    answerRound(request, job, *stores);
    if (!request->nextRound || !request->nextRound(request)) return;
  }
}
