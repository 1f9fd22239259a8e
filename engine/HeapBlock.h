// A heap block that frees itself, and the size arithmetic that every image
// buffer goes through so that no size wraps around on its way to malloc.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "support/ErrorCodes.h"

// rows × bytesPerRow as a size_t; throws errNoMemory when the product does not
// fit (a 32-bit size_t holds far less than two 32-bit factors can make).
inline size_t bufferSize(uint64_t rows, uint64_t bytesPerRow) {
  if (bytesPerRow != 0 && rows > UINT64_MAX / bytesPerRow) throw errNoMemory;
  uint64_t size = rows * bytesPerRow;
  if (size > SIZE_MAX) throw errNoMemory;
  return static_cast<size_t>(size);
}

// Owns one malloc block; a failed allocation throws errNoMemory.
class HeapBlock {
 public:
  explicit HeapBlock(size_t size) : bytes(static_cast<uint8_t*>(malloc(size ? size : 1))) {
    if (!bytes) throw errNoMemory;
  }
  ~HeapBlock() { free(bytes); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;

  uint8_t* get() const { return bytes; }
  // Hands the block to a new owner, who frees it with free().
  uint8_t* release() {
    uint8_t* kept = bytes;
    bytes = nullptr;
    return kept;
  }

 private:
  uint8_t* bytes;
};
