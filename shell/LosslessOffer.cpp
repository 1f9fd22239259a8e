/*
 * Remembers the last opened file in globals->openedFile and later rereads it to fill
 * job.losslessSource. The failures handled here return quietly: they cost the offer, not the read
 * or the save.
 */
#include "shell/LosslessOffer.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "api/Owners.h"
#include "engine/job/CompressionJob.h"
#include "support/HeapBlock.h"

namespace {

constexpr size_t readChunk = 65536;

}  // namespace

void forgetOpenedFile(PluginGlobals* globals) {
  delete globals->openedFile;
  globals->openedFile = nullptr;
}

void noteOpenedFile(PluginGlobals* globals, const char* path, const DecodedImage& image) {
  forgetOpenedFile(globals);
  if (!image.grayOrYCbCr || image.fileBytes == 0 || !path) return;
  const size_t length = strnlen(path, MAX_PATH);
  // strnlen gives MAX_PATH when it finds no terminator in range; a shorter length leaves room for
  // the terminator copied below.
  if (length == 0 || length == MAX_PATH) return;
  auto* opened = new (std::nothrow) OpenedFile;
  if (!opened) return;
  memcpy(opened->path, path, length + 1);
  opened->prints = OpenedFilePrints{image.fileBytes, image.filePrint, image.pixelPrint};
  globals->openedFile = opened;
}

void offerLossless(const PluginGlobals* globals, CompressionJob& job) {
  // Cleared first, so each early return below leaves the job without an offer.
  job.losslessSource.reset();
  job.lossless = 0;
  if (!globals->openedFile || job.hasAlphaChannel() || !job.hasRowLayout()) return;
  OwnedFile file(fopen(globals->openedFile->path, "rb"));
  if (!file) return;
  std::unique_ptr<GrowingBuffer> bytes(new (std::nothrow) GrowingBuffer);
  if (!bytes) return;
  try {
    HeapBlock chunk(readChunk);
    // A file of 150000 bytes arrives as 65536, 65536 and 18928. fread also gives 0 on an error,
    // hence the ferror test after the loop.
    for (size_t got; (got = fread(chunk.get(), 1, readChunk, file.get())) > 0;)
      bytes->append(chunk.get(), got);
  } catch (ErrorCode) {
    return;
  }
  if (ferror(file.get()) ||
      !stillOpenedFile(bytes->data(), bytes->size(), globals->openedFile->prints, job.pixels,
                       job.rowBytes, job.width, job.height))
    return;
  job.losslessSource = std::move(bytes);
}
