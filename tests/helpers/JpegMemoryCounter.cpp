#include "helpers/JpegMemoryCounter.h"

#include <stdio.h>
#include <stdlib.h>

#include <jerror.h>
#include <jpeglib.h>

#include <mutex>

namespace {

// A dialog run's worker, the preview tiles and the sizing engine's workers
// allocate on several threads at once: the count is kept under a lock.
std::mutex useMutex;
JpegMemoryUse use = {};

// Each block carries its size in front, so that a free can be counted even
// when the caller passes no size.
constexpr size_t headerSize = 16;

void* countedAlloc(size_t size) {
  if (size > SIZE_MAX - headerSize) return nullptr;
  auto* block = static_cast<unsigned char*>(malloc(size + headerSize));
  if (!block) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  std::lock_guard<std::mutex> lock(useMutex);
  use.blocks++;
  use.bytes += size;
  if (use.bytes > use.peakBytes) use.peakBytes = use.bytes;
  return block + headerSize;
}

void countedFree(void* object) {
  if (!object) return;
  unsigned char* block = static_cast<unsigned char*>(object) - headerSize;
  {
    std::lock_guard<std::mutex> lock(useMutex);
    use.blocks--;
    use.bytes -= *reinterpret_cast<size_t*>(block);
  }
  free(block);
}

}  // namespace

JpegMemoryUse jpegMemoryUse() {
  std::lock_guard<std::mutex> lock(useMutex);
  return use;
}

void resetJpegPeak() {
  std::lock_guard<std::mutex> lock(useMutex);
  use.peakBytes = use.bytes;
}

// The library's memory layer, with the signatures of its jmemsys.h.
extern "C" {

void* jpeg_get_small(j_common_ptr, size_t size) { return countedAlloc(size); }
void jpeg_free_small(j_common_ptr, void* object, size_t) { countedFree(object); }
void* jpeg_get_large(j_common_ptr, size_t size) { return countedAlloc(size); }
void jpeg_free_large(j_common_ptr, void* object, size_t) { countedFree(object); }

// As the library's own: everything asked for, unless a limit was set.
size_t jpeg_mem_available(j_common_ptr cinfo, size_t, size_t maxBytesNeeded,
                          size_t alreadyAllocated) {
  const size_t limit = static_cast<size_t>(cinfo->mem->max_memory_to_use);
  if (limit == 0) return maxBytesNeeded;
  return limit > alreadyAllocated ? limit - alreadyAllocated : 0;
}

void jpeg_open_backing_store(j_common_ptr cinfo, void*, long) {
  cinfo->err->msg_code = JERR_NO_BACKING_STORE;
  cinfo->err->error_exit(cinfo);
}

long jpeg_mem_init(j_common_ptr) { return 0; }
void jpeg_mem_term(j_common_ptr) {}

}  // extern "C"
