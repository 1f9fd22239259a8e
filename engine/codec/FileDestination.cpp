#include "engine/codec/FileDestination.h"

#include "support/ErrorCodes.h"

namespace {

// The block destination with the file it writes to, as the library's own
// managers keep their FILE.
struct FileDestination {
  BlockDestination block;
  HANDLE file;
};

HANDLE fileOf(j_compress_ptr cinfo) {
  return reinterpret_cast<FileDestination*>(cinfo->dest)->file;
}

// False when the write fails or stops short (a full disk): either is an I/O
// error, or the file would end silently truncated.
bool writeWhole(HANDLE file, const JOCTET* bytes, size_t count) {
  DWORD written = 0;
  return WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}

// The library calls this with the whole block full. The throw passes through
// the library's frames (built with unwind tables); the compressor's owner
// destroys the object on the way out.
boolean writeFullBlock(j_compress_ptr cinfo) {
  if (!writeWhole(fileOf(cinfo), blockDestination(cinfo)->block, destinationBlockSize)) {
    throw errIO;
  }
  rewindBlock(cinfo);
  return TRUE;
}

// Called by jpeg_finish_compress: writes the last, partial block, then flushes
// the file in every case, so that what was written reaches the disk even when
// the last write failed.
void writeLastBlock(j_compress_ptr cinfo) {
  const size_t count = filledBytes(cinfo);
  const bool written =
      count == 0 || writeWhole(fileOf(cinfo), blockDestination(cinfo)->block, count);
  const bool flushed = FlushFileBuffers(fileOf(cinfo)) != 0;
  if (!written || !flushed) throw errIO;
}

}  // namespace

void installFileDestination(j_compress_ptr cinfo, HANDLE file) {
  auto* destination = reinterpret_cast<FileDestination*>(
      installBlockDestination(cinfo, sizeof(FileDestination), writeFullBlock, writeLastBlock));
  destination->file = file;
}

void writeStreamToFile(HANDLE file, const uint8_t* bytes, size_t size) {
  bool written = true;
  for (size_t offset = 0; written && offset < size; offset += destinationBlockSize) {
    const size_t count =
        size - offset < destinationBlockSize ? size - offset : destinationBlockSize;
    written = writeWhole(file, bytes + offset, count);
  }
  const bool flushed = FlushFileBuffers(file) != 0;
  if (!written || !flushed) throw errIO;
}
