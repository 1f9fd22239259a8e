#include "engine/job/CompressionRun.h"

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include "engine/codec/CodecErrors.h"

namespace {

constexpr DWORD progressPeriodMilliseconds = 100;

uint32_t saturatingSum(uint32_t a, size_t b) {
  return b > size_t(UINT32_MAX - a) ? UINT32_MAX : a + uint32_t(b);
}

}  // namespace

void CompressionRun::addOutput(const uint8_t* bytes, size_t count) {
  if (output == RunOutput::countAndKeep && kept) kept->append(bytes, count);
  bytesWritten.store(saturatingSum(bytesWritten.load(), count));
}

void CompressionRun::addConsumed(uint32_t bytes) {
  bytesConsumed.store(saturatingSum(bytesConsumed.load(), bytes));
}

// The library's way to end a run from inside: the error exit destroys the
// compressor and throws errGeneric, which the run's owner tells from a failure
// by the stop it asked for.
void CompressionRun::checkpoint(jpeg_compress_struct* cinfo) {
  if (stopRequested() != RunStop::none) {
    abortCodec(reinterpret_cast<j_common_ptr>(cinfo), JERR_FILE_WRITE);
  }
  reportProgress();
}

void CompressionRun::reportProgress() {
  if (!poster) return;
  const DWORD now = GetTickCount();
  if (reported_ && now - lastProgress_ < progressPeriodMilliseconds) return;
  if (progressPending.exchange(true)) return;
  reported_ = true;
  lastProgress_ = now;
  poster(RunEvent::progressed, serial);
}
