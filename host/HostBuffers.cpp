/*
 * Backs the lent buffer table with malloc and free, so locking and unlocking have no work to do
 * and no lock count is kept.
 */
#include "host/HostBuffers.h"

#include <stdlib.h>

namespace {

// What a module may count on being able to allocate here.
constexpr int32_t offeredSpace = 64 << 20;

OSErr __cdecl allocateBuffer(int32_t size, void** buffer) {
  *buffer = nullptr;
  // `*buffer` is already null, so a refused size leaves nothing to free; size 0 gets one byte.
  if (size < 0 || size > offeredSpace) return memFullErr;
  *buffer = malloc(size ? size_t(size) : 1);
  return *buffer ? noErr : memFullErr;
}

void* __cdecl lockBuffer(void* buffer, BOOL) { return buffer; }

void __cdecl unlockBuffer(void*) {}

void __cdecl freeBuffer(void* buffer) { free(buffer); }

int32_t __cdecl bufferSpace() { return offeredSpace; }

BufferProcs procs = {2, 5, allocateBuffer, lockBuffer, unlockBuffer, freeBuffer, bufferSpace};

}  // namespace

BufferProcs* hostBufferProcs() { return &procs; }
