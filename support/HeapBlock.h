// An owned malloc block: freed by its owner on every path. Empty until sized;
// a failed allocation throws errNoMemory and leaves the block as it was.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "support/ErrorCodes.h"

class HeapBlock {
 public:
  HeapBlock() = default;
  explicit HeapBlock(size_t size) { allocate(size); }
  ~HeapBlock() { free(bytes_); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;

  // Replaces the block with a new one of `size` bytes (contents undefined).
  void allocate(size_t size) {
    auto* fresh = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (!fresh) throw errNoMemory;
    free(bytes_);
    bytes_ = fresh;
  }

  uint8_t* get() const { return bytes_; }
  explicit operator bool() const { return bytes_ != nullptr; }
  // Hands the block to a new owner, who frees it with free().
  uint8_t* release() {
    uint8_t* kept = bytes_;
    bytes_ = nullptr;
    return kept;
  }

 private:
  uint8_t* bytes_ = nullptr;
};
