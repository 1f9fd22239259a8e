/*
 * Measures many trial saves in one write sequence, through one request that hangs on the host
 * session while the write selectors run. measureDocument fills it with the first round; the module
 * then calls nextRound, which copies the answers out, lets the caller plan the next round and puts
 * that into the same entries. Both callbacks find their state through hostData, a RoundContext on
 * measureDocument's stack, so the request and its entries are valid only during that call.
 */
#include "host/SizingClient.h"

#include <string.h>

#include "host/HostSession.h"

namespace {

struct RoundContext {
  SizingRequest request = {};
  std::vector<SizingEntry> entries;
  std::vector<SizingPoint>* round = nullptr;
  const NextSizingRound* next = nullptr;
  const KeepFileDecision* keep = nullptr;
  SizingSession* session = nullptr;
};

SizingEntry entryOf(const SizingPoint& point) {
  SizingEntry entry = {};
  putEntrySettings(&entry, point.settings);
  entry.withMeasures = point.withMeasures ? 1 : 0;
  entry.keepFile = point.keepFile ? 1 : 0;
  // Anything but 0 counts as not measured, so an entry the module leaves untouched does not pass
  // for an answer.
  entry.result = -1;
  return entry;
}

SizingPoint pointOf(const SizingEntry& entry) {
  SizingPoint point;
  point.settings = entrySettings(entry);
  point.withMeasures = entry.withMeasures != 0;
  point.keepFile = true;
  point.result = entry.result;
  point.bytes = entry.bytes;
  point.ssim = entry.ssim;
  point.psnr = entry.psnr;
  return point;
}

// Puts the round into the request; false when it is empty or too large.
bool putRound(RoundContext& context) {
  const std::vector<SizingPoint>& round = *context.round;
  // The entries are a fixed array of mostSizingPoints: 256 points fit, 257 are refused before
  // anything is written.
  if (round.empty() || round.size() > mostSizingPoints) return false;
  for (size_t i = 0; i < round.size(); i++) context.entries[i] = entryOf(round[i]);
  context.request.entryCount = int32_t(round.size());
  return true;
}

void takeAnswers(RoundContext& context) {
  std::vector<SizingPoint>& round = *context.round;
  // Answers are matched to points by index, so this must run before the planner replaces the
  // round.
  for (size_t i = 0; i < round.size(); i++) {
    const SizingEntry& entry = context.entries[i];
    round[i].result = entry.result;
    round[i].bytes = entry.bytes;
    round[i].ssim = entry.ssim;
    round[i].psnr = entry.psnr;
  }
  context.session->workersUsed = context.request.workersUsed;
  context.session->workersWhy =
      std::string(context.request.workersWhy,
                  strnlen(context.request.workersWhy, sizeof context.request.workersWhy));
  context.session->rounds++;
}

// The module's call after each round. Nothing may be thrown back through
// the module's frames.
int32_t __cdecl nextRound(SizingRequest* request) {
  auto& context = *static_cast<RoundContext*>(request->hostData);
  try {
    takeAnswers(context);
    // When the planner answers false it normally leaves the round alone, and measureDocument's
    // caller finds the last answers there.
    if (!(*context.next)(*context.round)) return 0;
    return putRound(context) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The module's question about a kept file; a failure drops it.
int32_t __cdecl keepFile(SizingRequest* request, const SizingEntry* kept) {
  auto& context = *static_cast<RoundContext*>(request->hostData);
  try {
    return (*context.keep)(pointOf(*kept));
  } catch (...) {
    return sizingDropFile;
  }
}

}  // namespace

SequenceReport measureDocument(PluginModule& module, HWND owner, const Document& document,
                               std::vector<SizingPoint>& round, const NextSizingRound& next,
                               SizingSession* session, const KeepFileDecision* keep) {
  SequenceReport report;
  RoundContext context;
  // Sized once for the largest round: the request holds a raw pointer to these entries, which a
  // later reallocation would leave dangling.
  context.entries.resize(mostSizingPoints);
  context.round = &round;
  context.next = &next;
  context.keep = keep;
  context.session = session;
  // Cleared before the early returns, so that a failed run does not keep an earlier run's true.
  session->fileKeptForSave = false;
  context.request.version = sizingRequestVersion;
  context.request.workersAsked = session->workersAsked;
  context.request.addressBudget = session->addressBudget;
  context.request.keepFile = keep ? keepFile : nullptr;
  context.request.entryCapacity = int32_t(mostSizingPoints);
  context.request.entries = context.entries.data();
  context.request.nextRound = nextRound;
  context.request.hostData = &context;
  if (!moduleCanSave(module, document, &report.hostError)) return report;
  if (!putRound(context)) {
    report.hostError = "nothing to measure";
    return report;
  }
  HostSession hostSession(module, owner);
  // The document's record and metadata, as its save has them: the sizes
  // count the metadata the saved file carries.
  if (!hostSession.setRevertInfo(document.revertInfo) ||
      !hostSession.setMetadata(document.metadata)) {
    report.hostError = "no memory for the document's record";
    return report;
  }
  hostSession.serveDocument(&document);
  hostSession.record().sizing = &context.request;
  // The first selector that fails ends the sequence and stands last in the report's steps.
  for (int16_t selector : {formatSelectorWritePrepare, formatSelectorWriteStart,
                           formatSelectorWriteContinue, formatSelectorWriteFinish}) {
    const OSErr result = hostSession.call(selector);
    report.steps.push_back({selector, result});
    if (result != noErr) break;
  }
  // The request lives in this stack frame, so the record must not point to it any longer than the
  // sequence runs.
  hostSession.record().sizing = nullptr;
  session->fileKeptForSave = context.request.fileKeptForSave == 1;
  return report;
}
