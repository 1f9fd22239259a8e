#include "engine/CompressionJob.h"

#include <string.h>

#include "engine/CodecErrors.h"
#include "engine/CompressorStart.h"
#include "engine/CountingDestination.h"
#include "engine/FileDestination.h"
#include "engine/TileCodec.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"
#include "support/HeapBlock.h"

CompressionJob* currentJob = nullptr;

namespace {

uint32_t tilesCovering(uint32_t pixels) { return pixels / tileSize + (pixels % tileSize != 0); }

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
      rawSize(rawImageSize(width, height)),
      tilesAcross(tilesCovering(width)),
      tilesDown(tilesCovering(height)) {
  gray = isGrayImage();
  currentJob = this;
}

CompressionJob::~CompressionJob() {
  // The codec callbacks must never reach a job that is gone.
  if (currentJob == this) currentJob = nullptr;
}

void CompressionJob::setMode(RunMode newMode) {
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

void CompressionJob::addOutputBytes(uint32_t count) {
  // A count that would wrap stays at the largest value instead.
  bytesWritten = count > UINT32_MAX - bytesWritten ? UINT32_MAX : bytesWritten + count;
  if (view) view->showEstimate();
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
  // A WM_START_RUN that arrives while a dialog run pumps its messages.
  if (running) return;
  running = 1;
  restartPending = 0;
  bytesWritten = 0;
  bytesConsumed = 0;
  tileRow = 0;
  tileColumn = 0;
  try {
    if (mode == RunDialog) {
      estimateInDialog();
    } else {
      compressWholeImage();
    }
  } catch (ErrorCode) {
    finishRun();
    throw;
  }
  finishRun();
}

void CompressionJob::finishRun() {
  activeCompressor = nullptr;
  activeTileCodec = nullptr;
  nextSourceRow = nullptr;
  running = 0;
}

const uint8_t* CompressionJob::sourceRows() {
  if (!hasRowLayout()) throw errParameter;
  return settings().smoothRegion == Both ? pixels : smoothedSource();
}

void CompressionJob::setUpCompressor(jpeg_compress_struct* cinfo) {
  activeCompressor = cinfo;
  jpeg_create_compress(cinfo);
  if (mode == RunWrite) {
    installFileDestination(cinfo, outputFile);
  } else {
    installCountingDestination(cinfo, this, mode == RunDialog);
    // The dialog's estimates and the search's measures follow one another:
    // their coefficients stay put.
    coefficientStore.lendTo(cinfo);
  }
  startWholeImageCompression(cinfo, {width, height, gray != 0}, settings());
}

void CompressionJob::feedRow(jpeg_compress_struct* cinfo, uint8_t* grayRow) {
  JSAMPROW row = const_cast<JSAMPROW>(nextSourceRow);
  if (gray) {
    // Every third byte: red, green and blue are equal in a gray image.
    const uint8_t* pixel = nextSourceRow;
    for (uint32_t x = 0; x < width; x++, pixel += 3) grayRow[x] = *pixel;
    row = grayRow;
  }
  jpeg_write_scanlines(cinfo, &row, 1);
  nextSourceRow += rowBytes;
}

void CompressionJob::compressWholeImage() {
  // The source first: a smoothing buffer that cannot be had stops the run
  // before a single byte reaches the file.
  const uint8_t* source = sourceRows();
  HeapBlock grayRow(gray ? width : 0);
  Compressor compressor;
  setUpCompressor(compressor.get());
  nextSourceRow = source;
  while (compressor->next_scanline < compressor->image_height) {
    feedRow(compressor.get(), grayRow.get());
  }
  jpeg_finish_compress(compressor.get());
}
