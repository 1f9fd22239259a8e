/*
 * Runs a module through its selectors to open, save, estimate or show its about box, with a
 * HostSession that lives for one sequence. Each selector goes through step, which adds the answer
 * to the SequenceReport; failures the host finds itself go into hostError, and a sequence has
 * succeeded when that text is empty and no step answered non-zero. A save has two stages:
 * writeDocument lets the module fill a PendingFile, then placeDocument adds the record file and
 * puts both in place. That order is needed because the record file is built from the finished
 * JPEG.
 */
#include "host/HostSequences.h"

#include <string.h>

#include "host/HostSession.h"
#include "host/Interruption.h"
#include "host/PausePoint.h"
#include "host/PendingFile.h"
#include "host/RevertStore.h"
#include "host/SavePlacement.h"

namespace {

// Plenty for any module that hands an image over in bands; stops one that
// never ends its transfer.
constexpr int mostReadContinues = 65536;

// Indexed by the selector's own value in selectorName, so the order must follow the selector
// numbers: 0 gives "About", 17 gives "FilterFile".
const char* const selectorNames[] = {
    "About",          "ReadPrepare",      "ReadStart",       "ReadContinue",  "ReadFinish",
    "OptionsPrepare", "OptionsStart",     "OptionsContinue", "OptionsFinish", "EstimatePrepare",
    "EstimateStart",  "EstimateContinue", "EstimateFinish",  "WritePrepare",  "WriteStart",
    "WriteContinue",  "WriteFinish",      "FilterFile",
};

// Runs one step; false when the module answered non-zero.
bool step(HostSession& session, SequenceReport& report, int16_t selector) {
  // ReadFinish is let through even after a signal, so that the module can free what it took since
  // ReadStart. Any other selector is refused before the module is called, and hostError then marks
  // the sequence as failed although no step was recorded for it.
  if (interrupted() && selector != formatSelectorReadFinish) {
    report.hostError =
        "stopped by " + interruptedSignalName() + " before " + selectorName(selector);
    return false;
  }
  const OSErr result = session.call(selector);
  report.steps.push_back({selector, result});
  if (report.observer) report.observer(report.steps.back());
  return result == noErr;
}

// An inverted rectangle counts as empty too: top 10 with bottom 10 or bottom 8 both end a
// transfer. HostSession::takeDeliveredPixels applies the same test.
bool rectIsEmpty(const HostRect& rect) {
  return rect.bottom <= rect.top || rect.right <= rect.left;
}

// ReadContinue until the module ends the transfer with an empty rectangle or
// no data, taking each band it offers.
void continueReading(HostSession& session, SequenceReport& report) {
  for (int i = 0; i < mostReadContinues; i++) {
    if (!step(session, report, formatSelectorReadContinue)) return;
    const FormatRecord& record = session.record();
    // This is the normal end and leaves hostError empty. The other returns are failures, which the
    // caller finds in the report: a non-zero answer among the steps, or the reason that step or
    // takeDeliveredPixels put into hostError.
    if (!record.data || rectIsEmpty(record.theRect)) return;
    if (!session.takeDeliveredPixels(&report.hostError)) return;
  }
  report.hostError = "the module did not end the transfer after " +
                     std::to_string(mostReadContinues) + " ReadContinue calls";
}

}  // namespace

// The mode is tested before the size, so a document that fails both is reported for its mode. An
// image of exactly maxRows by maxColumns still passes.
bool moduleCanSave(const PluginModule& module, const Document& document, std::string* error) {
  const PiplInfo& info = module.info();
  if (!info.savesMode(document.mode())) {
    *error = module.displayName() + " cannot save " + modeName(document.mode()) + " documents";
    return false;
  }
  if (document.height() > info.maxRows || document.width() > info.maxColumns) {
    *error = module.displayName() + " saves images up to " + std::to_string(info.maxColumns) +
             " x " + std::to_string(info.maxRows);
    return false;
  }
  return true;
}

namespace {

// Puts the accepted record into the document's revertInfo handle (a new one
// when there is none or it is too small).
bool storeAcceptedRecord(HostSession& session, const AcceptedSettings& settings) {
  const std::vector<uint8_t> record = forgedRecord(settings, session.revertInfoBytes());
  FormatRecord& formatRecord = session.record();
  // sizeOf answers -1 for a null handle, so a document without a record gets a new block here. A
  // block that is replaced needs no dispose, since the session's HostHandles frees it at the end.
  // In a larger block that is reused, the bytes after the record stay as they were.
  if (session.handles().sizeOf(formatRecord.revertInfo) < int32_t(record.size()))
    formatRecord.revertInfo = session.handles().newHandle(int32_t(record.size()));
  if (!formatRecord.revertInfo) return false;
  memcpy(*formatRecord.revertInfo, record.data(), record.size());
  return true;
}

// Runs the write selectors into the pending JPEG file and finishes it.
bool runWriteSteps(HostSession& session, SequenceReport& report, PendingFile& output) {
  if (!output.create(&report.hostError)) return false;
  session.record().dataFork = output.handle();
  // The first non-zero answer ends the chain, so later write selectors are not sent and the file
  // is not finished. The module's view of the file is taken away before finish, whatever the steps
  // answered.
  const bool written = step(session, report, formatSelectorWritePrepare) &&
                       step(session, report, formatSelectorWriteStart) &&
                       step(session, report, formatSelectorWriteContinue) &&
                       step(session, report, formatSelectorWriteFinish);
  session.record().dataFork = nullptr;
  return written && output.finish(&report.hostError);
}

// The record file ties the record to the JPEG as it lies in `jpeg` now.
bool writeRecord(const std::vector<uint8_t>& record, const PendingFile& jpeg,
                 PendingFile& recordFile, std::string* error) {
  // The JPEG is read back from its pending path, so runWriteSteps must have finished it before
  // this call.
  const std::vector<uint8_t> bytes = recordFileBytes(record, jpeg.path());
  if (bytes.empty()) {
    *error = jpeg.path() + ": cannot be read back for its record";
    return false;
  }
  return recordFile.create(error) && recordFile.write(bytes, error) && recordFile.finish(error);
}

}  // namespace

// Looks from the oldest step on, so a later success cannot hide a failure: ReadContinue answering
// -50 and then ReadFinish answering 0 gives -50.
OSErr SequenceReport::failedResult() const {
  for (const StepResult& result : steps)
    if (result.result != noErr) return result.result;
  return noErr;
}

const char* selectorName(int16_t selector) {
  if (selector < 0 || size_t(selector) >= sizeof selectorNames / sizeof selectorNames[0])
    return "unknown selector";
  return selectorNames[selector];
}

SequenceReport openDocument(PluginModule& module, HWND owner, const std::string& path,
                            Document* document, StepObserver observer) {
  SequenceReport report;
  report.observer = observer;
  HostSession session(module, owner);
  // The image is built in a local document and moved to the caller's only at the end, so a failed
  // open leaves the caller's document as it was.
  Document incoming;
  if (!session.setFileSpec(path, &report.hostError)) return report;
  if (!session.setRevertInfo(loadRevertInfo(path, storedRecordSize(), &report.warning))) {
    report.hostError = "no memory for the document's record";
    return report;
  }
  session.receiveDocument(&incoming);
  if (!step(session, report, formatSelectorReadPrepare)) return report;
  if (!step(session, report, formatSelectorReadStart)) return report;
  // ReadStart may already have left pixels in data and theRect; they must be taken before the
  // first ReadContinue can replace them. If they are refused, no ReadContinue is sent, but
  // ReadFinish still follows and the reason stays in hostError for the check after it.
  if (session.takeDeliveredPixels(&report.hostError)) continueReading(session, report);
  step(session, report, formatSelectorReadFinish);
  if (!report.succeeded()) return report;
  if (incoming.empty()) {
    report.hostError = "the module delivered no image";
    return report;
  }
  incoming.revertInfo = session.revertInfoBytes();
  incoming.metadata = session.metadataBytes();
  incoming.hRes = session.record().imageHRes;
  incoming.vRes = session.record().imageVRes;
  incoming.path = path;
  *document = std::move(incoming);
  return report;
}

SequenceReport writeDocument(PluginModule& module, HWND owner, Document* document,
                             PendingFile& jpeg, const AcceptedSettings* accepted,
                             StepObserver observer) {
  SequenceReport report;
  report.observer = observer;
  if (!moduleCanSave(module, *document, &report.hostError)) return report;
  HostSession session(module, owner);
  // Only the name is wanted here, because the module writes through dataFork; a target without an
  // ANSI form can therefore still be saved.
  if (!session.setFileSpec(jpeg.target(), &report.hostError, true)) return report;
  if (!session.setRevertInfo(document->revertInfo) || !session.setMetadata(document->metadata)) {
    report.hostError = "no memory for the document's record";
    return report;
  }
  session.serveDocument(document);
  bool optionsDone;
  if (accepted) {
    // With accepted settings no options selector is sent, so no dialog step runs; the record in
    // revertInfo takes its place.
    optionsDone = storeAcceptedRecord(session, *accepted);
    if (!optionsDone) report.hostError = "no memory for the document's record";
  } else {
    optionsDone = step(session, report, formatSelectorOptionsPrepare) &&
                  step(session, report, formatSelectorOptionsStart);
  }
  if (optionsDone) runWriteSteps(session, report, jpeg);
  // The host keeps what the module left in the record with the document, on
  // every path: a cancelled dialog leaves it asking for the dialog again.
  document->revertInfo = session.revertInfoBytes();
  return report;
}

bool placeDocument(PendingFile& jpeg, Document* document, std::string* error, bool keepRecord) {
  // The JPEG and its record both reach the disk whole before either replaces
  // anything; a document without a record removes a stale one.
  const std::string recordPath = revertPathFor(jpeg.target());
  PendingFile record(recordPath);
  const bool hasRecord = keepRecord && !document->revertInfo.empty();
  // A record that cannot be written ends the save here, before placeSave has touched the target or
  // its old record.
  if (hasRecord && !writeRecord(document->revertInfo, jpeg, record, error)) return false;
  if (!placeSave(jpeg, hasRecord ? &record : nullptr, recordPath, error)) return false;
  document->path = jpeg.target();
  return true;
}

SequenceReport saveDocument(PluginModule& module, HWND owner, Document* document,
                            const std::string& path, const AcceptedSettings* accepted,
                            StepObserver observer, bool keepRecord) {
  SequenceReport report;
  report.observer = observer;
  if (!isReplaceable(path, &report.hostError) ||
      !isReplaceable(revertPathFor(path), &report.hostError))
    return report;
  PendingFile jpeg(path);
  // The whole report is replaced, which loses nothing because the checks above fill it only when
  // they fail. The observer is passed on again for the same reason.
  report = writeDocument(module, owner, document, jpeg, accepted, observer);
  if (!report.succeeded()) return report;
  pausePoint("save-written");
  // The result needs no test of its own: a failed placement leaves its reason in hostError, which
  // makes succeeded() false.
  placeDocument(jpeg, document, &report.hostError, keepRecord);
  return report;
}

SequenceReport estimateDocument(PluginModule& module, HWND owner, const Document& document,
                                int32_t* minDataBytes, int32_t* maxDataBytes,
                                StepObserver observer) {
  SequenceReport report;
  report.observer = observer;
  HostSession session(module, owner);
  if (!session.setRevertInfo(document.revertInfo) || !session.setMetadata(document.metadata)) {
    report.hostError = "no memory for the document's record";
    return report;
  }
  session.serveDocument(&document);
  // The two sizes are read after EstimateStart, before the later selectors run, and are copied out
  // even when a step failed; the caller must check the report before using them. The document is
  // const, so a record the module changes here is dropped with the session.
  const bool estimated = step(session, report, formatSelectorEstimatePrepare) &&
                         step(session, report, formatSelectorEstimateStart);
  *minDataBytes = session.record().minDataBytes;
  *maxDataBytes = session.record().maxDataBytes;
  if (estimated && step(session, report, formatSelectorEstimateContinue))
    step(session, report, formatSelectorEstimateFinish);
  return report;
}

SequenceReport showAbout(PluginModule& module, HWND owner, StepObserver observer) {
  SequenceReport report;
  report.observer = observer;
  HostSession session(module, owner);
  step(session, report, formatSelectorAbout);
  return report;
}
