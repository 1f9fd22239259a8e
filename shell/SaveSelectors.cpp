// The save side of the shell: the options dialog, the size estimate and the
// write, tied to the document's StoredOptions record.
#include <limits.h>

#include "api/HostApi.h"
#include "dialog/OptionsDialog.h"
#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"
#include "shell/BandedSave.h"
#include "shell/DocumentMetadata.h"
#include "shell/FinishedStreamSave.h"
#include "shell/Handlers.h"
#include "shell/HostPixels.h"
#include "shell/LosslessOffer.h"
#include "shell/SizingAnswers.h"
#include "support/BufferSize.h"

namespace {

// The host's record must not keep pointing at a buffer that is freed when the
// handler returns, on any path.
class DataPointerReset {
 public:
  explicit DataPointerReset(FormatRecord* record) : record_(record) {}
  ~DataPointerReset() { record_->data = nullptr; }
  DataPointerReset(const DataPointerReset&) = delete;
  DataPointerReset& operator=(const DataPointerReset&) = delete;

 private:
  FormatRecord* record_;
};

struct DocumentPixels {
  PixelBuffer mask;
  PixelBuffer color;
};

DocumentPixels fetchDocumentPixels(PluginGlobals* globals) {
  DocumentPixels pixels;
  pixels.mask = FetchMaskPlane(globals);
  pixels.color = FetchColorPlanes(globals);
  if (!pixels.color) throw errGeneric;
  return pixels;
}

int32_t saturatingAdd(int32_t bytes, size_t more) {
  return more > size_t(INT32_MAX - bytes) ? INT32_MAX : bytes + int32_t(more);
}

StoredOptions* makeRecordForSave(PluginGlobals* globals) {
  if (EnsureStoredOptions(globals)) {
    StoredOptions* options = storedOptions(globals);
    options->fromFile = 0;
    options->written = 0;
  }
  return storedOptions(globals);
}

HWND hostWindow(const PluginGlobals* globals) {
  const FormatRecord* record = globals->record();
  return record->platformData ? record->platformData->hwnd : nullptr;
}

CompressionJob buildJob(const FormatRecord* record, const DocumentPixels& pixels) {
  return CompressionJob(static_cast<uint32_t>(record->imageSize.h),
                        static_cast<uint32_t>(record->imageSize.v), pixels.color.bytes(),
                        pixels.color.rowBytes(), pixels.mask.bytes(),
                        pixels.mask ? pixels.mask.rowBytes() : 0);
}

bool hasAlphaPlane(const FormatRecord* record) {
  return (record->imageMode == plugInModeGrayScale && record->planes >= 2) ||
         (record->imageMode == plugInModeRGBColor && record->planes >= 4);
}

// What the document carries into the file, what it knows of its original and
// the settings it was last saved with.
void describeDocument(const PluginGlobals* globals, CompressionJob& job,
                      const StoredOptions* options) {
  job.metadata = documentMetadata(globals, options);
  job.grayDocument = globals->record()->imageMode == plugInModeGrayScale;
  job.original = originalSettingsOf(options);
  job.saved = documentSettingsOf(options);
}

void storeAcceptedSettings(StoredOptions* options, const CompressionJob& job) {
  storeSettings(reinterpret_cast<uint8_t*>(options), job.settings());
  storeMetadataChoice(options, job.metadata.choice);
  storeBackground(options, job.background);
  options->needsDialog = 0;
}

// Shows the options dialog for the job; throws errUserCanceled on Cancel.
void confirmSettings(PluginGlobals* globals, CompressionJob& job, StoredOptions* options) {
  offerLossless(globals, job);
  if (!runOptionsDialog(job, hostWindow(globals), moduleInstance)) throw errUserCanceled;
  storeAcceptedSettings(options, job);
}

void applyStoredSettings(CompressionJob& job, const StoredOptions* options) {
  job.setSettings(storedSettings(reinterpret_cast<const uint8_t*>(options)));
}

// Our host's sizing extension: measured in memory with the metadata a save
// would write; the file and the record are left alone, and so is any kept
// stream unless the host chose a measured file for its save.
void answerSizing(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  DocumentPixels pixels = fetchDocumentPixels(globals);
  CompressionJob job = buildJob(record, pixels);
  job.metadata = documentMetadata(globals, record->revertInfo ? storedOptions(globals) : nullptr);
  std::unique_ptr<FinishedStream> forSave = answerSizingRequest(record->sizing, job);
  if (!forSave) return;
  dropFinishedStream(globals);
  globals->keptStream = forSave.release();
}

}  // namespace

void OptionsStart(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  StoredOptions* options = makeRecordForSave(globals);
  options->needsDialog = 1;
  options->writePending = 1;

  DataPointerReset resetData(record);
  dropFinishedStream(globals);
  DocumentPixels pixels = fetchDocumentPixels(globals);
  CompressionJob job = buildJob(record, pixels);
  describeDocument(globals, job, options);
  confirmSettings(globals, job, options);
  keepCompletedStream(globals, job);
}

void EstimateStart(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  record->data = nullptr;
  record->minDataBytes = 42;
  // The uncompressed RGB size; images whose raw size does not fit the signed
  // field report the largest value it can hold. A negative side is no image.
  const int32_t height = record->imageSize.v > 0 ? record->imageSize.v : 0;
  const int32_t width = record->imageSize.h > 0 ? record->imageSize.h : 0;
  record->maxDataBytes =
      static_cast<int32_t>(clampedSize(uint32_t(height), uint32_t(width), 3, INT32_MAX));
  // The metadata the file will carry comes on top of either bound.
  const StoredOptions* options = record->revertInfo ? storedOptions(globals) : nullptr;
  const size_t metadata = metadataMarkerBytes(documentMetadata(globals, options));
  record->minDataBytes = saturatingAdd(record->minDataBytes, metadata);
  record->maxDataBytes = saturatingAdd(record->maxDataBytes, metadata);
}

void WriteStart(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  DataPointerReset resetData(record);
  if (record->sizing) {
    answerSizing(globals);
    return;
  }
  // Freed when this write ends, whether it was written or not.
  std::unique_ptr<FinishedStream> kept = takeFinishedStream(globals);
  // The dialog's last completed run may be of settings changed since ("OK"
  // during the run of the new ones): of no use to this write, it would still
  // send the write down the whole-image path, which holds a copy of the image
  // and the stream beside the library's coefficients; at 308 megapixels that
  // did not fit where the banded write of a batch save did.
  if (kept && record->revertInfo &&
      !sameSettings(kept->settings(), storedSettingsForWrite(record, storedOptions(globals))))
    kept.reset();
  // A kept file of these settings is checked against the document in bands
  // of rows: the whole image that the check fetched otherwise (54 MB for 18
  // megapixels, 35 ms to have from the host) is not needed for it.
  if (kept && record->revertInfo &&
      writeKeptStreamIfBandsMatch(globals, *kept, storedOptions(globals))) {
    storedOptions(globals)->written = 1;
    storedOptions(globals)->writePending = 0;
    return;
  }
  // Settings that need no region's mask, without a dialog's file to write,
  // fetch the rows band by band, so that the save holds rows (and for
  // optimised codes or progressive scans the library's coefficients), not
  // the image.
  // A document flattened onto a colour is flattened whole, in the module's copy.
  const bool flattens =
      record->revertInfo && storedBackground(storedOptions(globals)) != 0 && hasAlphaPlane(record);
  if (!kept && !flattens && record->revertInfo &&
      writeStoredSettingsInBands(globals, storedOptions(globals))) {
    storedOptions(globals)->written = 1;
    storedOptions(globals)->writePending = 0;
    return;
  }
  DocumentPixels pixels = fetchDocumentPixels(globals);

  const bool hadRecord = record->revertInfo != nullptr;
  StoredOptions* options = makeRecordForSave(globals);
  if (!hadRecord) {
    options->needsDialog = 1;
    options->writePending = 1;
  }

  CompressionJob job = buildJob(record, pixels);
  describeDocument(globals, job, options);
  if (options->needsDialog) {
    confirmSettings(globals, job, options);
    kept = job.takeCompletedStream();
    // Made from this very image: without its identity it never matched, and
    // OK compressed the image a second time (and a copy without loss became
    // a compression).
    if (kept) kept->image = imageIdentityOf(job);
  }

  job.setOutputFile(record->dataFork);
  job.setMode(RunIdle);
  applyStoredSettings(job, options);
  job.setBackground(storedBackground(options), false);
  job.metadata = documentMetadata(globals, options);
  // What the dialog's run made is the file these settings make.
  if (!writeFinishedStreamIfItMatches(kept.get(), job, record->dataFork)) {
    job.setMode(RunWrite);
    job.run();
  }

  options->written = 1;
  options->writePending = 0;
}
