#include "engine/FileDestination.h"

#include "support/ErrorCodes.h"

HANDLE outputFile = INVALID_HANDLE_VALUE;

namespace {

// False when the write fails or stops short (a full disk): either is an I/O
// error, or the file would end silently truncated.
bool writeWhole(const JOCTET* bytes, size_t count) {
  DWORD written = 0;
  return WriteFile(outputFile, bytes, static_cast<DWORD>(count), &written, nullptr) &&
         written == count;
}

// The library calls this with the whole block full. The throw passes through
// the library's frames (built with unwind tables); the compressor's owner
// destroys the object on the way out.
boolean writeFullBlock(j_compress_ptr cinfo) {
  if (!writeWhole(blockDestination(cinfo)->block, destinationBlockSize)) throw errIO;
  rewindBlock(cinfo);
  return TRUE;
}

// Called by jpeg_finish_compress: writes the last, partial block, then flushes
// the file in every case, so that what was written reaches the disk even when
// the last write failed.
void writeLastBlock(j_compress_ptr cinfo) {
  const size_t count = filledBytes(cinfo);
  const bool written = count == 0 || writeWhole(blockDestination(cinfo)->block, count);
  const bool flushed = FlushFileBuffers(outputFile) != 0;
  if (!written || !flushed) throw errIO;
}

}  // namespace

void installFileDestination(j_compress_ptr cinfo) {
  installBlockDestination(cinfo, writeFullBlock, writeLastBlock);
}
