#include "engine/reading/ScanLimit.h"

#include <jerror.h>

#include "engine/codec/CodecErrors.h"

namespace {

// The library calls this before each step of input, so it sees a new scan's
// number before any row of that scan is decoded.
void refuseScanFloods(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > largestScanCount) {
    // The text is never shown; the code says what was wrong with the file.
    abortCodec(cinfo, JERR_BAD_PROGRESSION);
  }
}

}  // namespace

bool tooManyScans(FILE* file) {
  const long start = ftell(file);
  if (start < 0) return false;
  JpegScanCounter counter(largestScanCount);
  uint8_t chunk[16384];
  size_t got;
  while (!counter.finished() && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
    counter.feed(chunk, got);
  clearerr(file);
  return fseek(file, start, SEEK_SET) == 0 && counter.overLimit();
}

ScanLimit::ScanLimit() : monitor() { monitor.progress_monitor = refuseScanFloods; }

void ScanLimit::install(j_decompress_ptr codec) { codec->progress = &monitor; }
