// The save side of the shell: the options dialog, the size estimate and the
// write, tied to the document's StoredOptions record.
#include <limits.h>

#include "api/HostApi.h"
#include "dialog/OptionsDialog.h"
#include "engine/CompressionJob.h"
#include "shell/Handlers.h"
#include "shell/HostPixels.h"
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

void storeAcceptedSettings(StoredOptions* options, const CompressionJob& job) {
  const CompressionSettings& settings = job.settings();
  options->progressive = settings.progressive;
  options->betterImage = settings.betterImage;
  options->optimizeHuffman = settings.optimizeHuffman;
  options->quality = settings.quality;
  options->smoothing = settings.smoothing;
  options->smoothRegion = settings.smoothRegion;
  options->needsDialog = 0;
}

// Shows the options dialog for the job; throws errUserCanceled on Cancel.
void confirmSettings(PluginGlobals* globals, CompressionJob& job, StoredOptions* options) {
  if (!runOptionsDialog(job, hostWindow(globals), moduleInstance)) throw errUserCanceled;
  storeAcceptedSettings(options, job);
}

void applyStoredSettings(CompressionJob& job, const StoredOptions* options) {
  job.setQuality(static_cast<unsigned>(options->quality));
  job.setSmoothing(static_cast<unsigned>(options->smoothing));
  job.setOptimizeHuffman(options->optimizeHuffman);
  job.setBetterImage(options->betterImage);
  job.setProgressive(options->progressive);
  job.setSmoothRegion(options->smoothRegion);
}

}  // namespace

void OptionsStart(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  StoredOptions* options = makeRecordForSave(globals);
  options->needsDialog = 1;
  options->writePending = 1;

  DataPointerReset resetData(record);
  DocumentPixels pixels = fetchDocumentPixels(globals);
  CompressionJob job = buildJob(record, pixels);
  confirmSettings(globals, job, options);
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
}

void WriteStart(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  DataPointerReset resetData(record);
  DocumentPixels pixels = fetchDocumentPixels(globals);
  if (record->sizing) {
    // Our host's sizing extension: measured in memory, the record untouched.
    CompressionJob job = buildJob(record, pixels);
    answerSizingRequest(record->sizing, job);
    return;
  }

  const bool hadRecord = record->revertInfo != nullptr;
  StoredOptions* options = makeRecordForSave(globals);
  if (!hadRecord) {
    options->needsDialog = 1;
    options->writePending = 1;
  }

  CompressionJob job = buildJob(record, pixels);
  if (options->needsDialog) confirmSettings(globals, job, options);

  job.setOutputFile(record->dataFork);
  job.setMode(RunIdle);
  applyStoredSettings(job, options);
  job.setMode(RunWrite);
  job.run();

  options->written = 1;
  options->writePending = 0;
}
