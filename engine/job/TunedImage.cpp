// The whole-image compression of every run mode with the smaller file on: the
// image is captured through the library up to its DCT, quantised against its
// own code lengths and written from the coefficients (engine/tuned/
// TunedCoding.h). The file's first byte comes only after the whole image has
// been read, so a dialog run shows no partial count while it captures; a
// stop asked meanwhile ends the capture or the quantisation at its next
// rows, and the compressor's own passes at their next row group.
#include "engine/codec/CodecErrors.h"
#include "engine/codec/FileDestination.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/CountingDestination.h"
#include "engine/job/JobSizingSource.h"
#include "engine/job/RunProgress.h"
#include "engine/threads/HelperThreads.h"
#include "engine/tuned/TunedCoding.h"
#include "support/ErrorCodes.h"

void CompressionJob::compressTunedImage(CompressionRun& run, bool stoppable) {
  if (!hasRowLayout()) throw errParameter;
  coefficientStore.release();
  SizingSource source = sizingSourceOf(*this, run.settings.smoothRegion != Both);
  source.metadata = run.metadata;
  Compressor compressor;
  RunProgress progress;
  run.compressor = compressor.get();
  jpeg_create_compress(compressor.get());
  if (run.output == RunOutput::file) {
    installFileDestination(compressor.get(), outputFile);
  } else {
    installCountingDestination(compressor.get(), &run, stoppable);
  }
  if (stoppable) installRunProgress(compressor.get(), &progress, &run);
  // A write is not stopped: its flag stays down.
  const volatile LONG* stop = run.stopSignal();
  captureAndCompressTuned(compressor.get(), tunedScratch, source, run.settings, 0,
                          HelperThreads::processors(), stop);
  run.addConsumed(rawSize);
  run.compressor = nullptr;
}
