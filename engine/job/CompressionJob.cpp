#include "engine/job/CompressionJob.h"

#include <string.h>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CompressorStart.h"
#include "engine/codec/FileDestination.h"
#include "engine/job/CountingDestination.h"
#include "engine/job/RunProgress.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"
#include "support/HeapBlock.h"

namespace {

// Three bytes per pixel; only reported, never allocated.
uint32_t rawImageSize(uint32_t width, uint32_t height) {
  return static_cast<uint32_t>(clampedSize(width, height, 3, UINT32_MAX));
}

}  // namespace

CompressionJob::CompressionJob(uint32_t width, uint32_t height, uint8_t* pixels, int32_t rowBytes,
                               uint8_t* mask, int32_t maskRowBytes)
    : width(width),
      height(height),
      pixels(pixels),
      rowBytes(rowBytes),
      mask(mask),
      maskRowBytes(maskRowBytes),
      gray(0),
      rawSize(rawImageSize(width, height)) {
  gray = isGrayImage();
}

// A worker still compressing must let go of the image and the caches first.
CompressionJob::~CompressionJob() { stopRun(); }

// A dialog run's worker is stopped before the mode changes under it.
void CompressionJob::setMode(RunMode newMode) {
  stopRun();
  mode = newMode;
  running = 0;
  closeRequested = 0;
  restartPending = 0;
}

bool CompressionJob::isGrayImage() const {
  if (!hasRowLayout()) return false;
  const uint8_t* row = pixels;
  for (uint32_t y = 0; y < height; y++, row += rowBytes) {
    const uint8_t* pixel = row;
    for (uint32_t x = 0; x < width; x++, pixel += 3) {
      if (pixel[0] != pixel[1] || pixel[0] != pixel[2]) return false;
    }
  }
  return true;
}

bool CompressionJob::hasRowLayout() const {
  if (height == 0 || width == 0) return true;
  return pixels && rowBytes > 0 && uint64_t(rowBytes) >= uint64_t(width) * 3;
}

bool CompressionJob::hasMaskLayout() const {
  if (height == 0 || width == 0) return true;
  return mask && maskRowBytes > 0 && uint32_t(maskRowBytes) >= width;
}

void CompressionJob::run() {
  if (mode != RunWrite && mode != RunMeasure && mode != RunDialog) return;
  // A WM_START_RUN that arrives while a dialog run is active.
  if (running) return;
  running = 1;
  restartPending = 0;
  bytesWritten = 0;
  bytesConsumed = 0;
  sampledSize = 0;
  try {
    if (mode == RunDialog) {
      // Returns once the worker has started; running stays set until its end
      // is taken over.
      startDialogRun();
      return;
    }
    measureOrWrite();
  } catch (ErrorCode) {
    running = 0;
    throw;
  }
  running = 0;
}

// RunWrite and RunMeasure compress on the calling thread with a run record of
// their own; the job keeps the count.
void CompressionJob::measureOrWrite() {
  // The source first: a smoothing buffer that cannot be had stops the run
  // before a single byte reaches the file. The smaller file blends its rows
  // from the blurred copy as it captures them.
  const uint8_t* source = settings().smallerFile ? nullptr : sourceRows();
  CompressionRun run(settings(), metadata, mode == RunWrite ? RunOutput::file : RunOutput::count,
                     0);
  if (run.settings.smallerFile) {
    compressTunedImage(run, false);
  } else {
    compressWholeImage(run, source, false);
  }
  bytesWritten = run.bytesWritten.load();
  bytesConsumed = run.bytesConsumed.load();
}

const uint8_t* CompressionJob::sourceRows() {
  if (!hasRowLayout()) throw errParameter;
  return settings().smoothRegion == Both ? pixels : smoothedSource();
}

void CompressionJob::setUpCompressor(jpeg_compress_struct* cinfo, CompressionRun& run,
                                     bool stoppable) {
  run.compressor = cinfo;
  tunedScratch.release();
  jpeg_create_compress(cinfo);
  if (run.output == RunOutput::file) {
    installFileDestination(cinfo, outputFile);
  } else {
    installCountingDestination(cinfo, &run, stoppable);
    // The dialog's estimates and the search's measures follow one another:
    // their coefficients stay put.
    coefficientStore.lendTo(cinfo);
  }
  startWholeImageCompression(cinfo, {width, height, gray != 0}, run.settings, run.metadata);
}

void CompressionJob::feedRow(CompressionRun& run, uint8_t* grayRow) {
  JSAMPROW row = const_cast<JSAMPROW>(run.nextSourceRow);
  if (gray) {
    // Every third byte: red, green and blue are equal in a gray image.
    const uint8_t* pixel = run.nextSourceRow;
    for (uint32_t x = 0; x < width; x++, pixel += 3) grayRow[x] = *pixel;
    row = grayRow;
  }
  jpeg_write_scanlines(run.compressor, &row, 1);
  run.nextSourceRow += rowBytes;
  // Three bytes per pixel for gray images too: the readout sets this against
  // rawSize.
  run.addConsumed(width > UINT32_MAX / 3 ? UINT32_MAX : width * 3);
}

void CompressionJob::compressWholeImage(CompressionRun& run, const uint8_t* source,
                                        bool stoppable) {
  HeapBlock grayRow(gray ? width : 0);
  Compressor compressor;
  RunProgress progress;
  setUpCompressor(compressor.get(), run, stoppable);
  if (stoppable) installRunProgress(compressor.get(), &progress, &run);
  run.nextSourceRow = source;
  while (compressor->next_scanline < compressor->image_height) {
    if (beforeRow) beforeRow(run, compressor->next_scanline);
    if (stoppable) run.checkpoint(compressor.get());
    feedRow(run, grayRow.get());
  }
  jpeg_finish_compress(compressor.get());
  run.compressor = nullptr;
  run.nextSourceRow = nullptr;
}
