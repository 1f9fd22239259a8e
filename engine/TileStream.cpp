/*
 * Keeps a growing byte buffer on the C heap, which append fills and enlarges through reserve when
 * the new bytes do not fit.
 */
#include "engine/TileStream.h"

#include <stdlib.h>
#include <string.h>

#include "support/ErrorCodes.h"

namespace {

constexpr size_t firstCapacity = 4096;

}  // namespace

TileStream::~TileStream() { free(bytes_); }

void TileStream::reserve(size_t needed) {
  size_t capacity = capacity_ ? capacity_ : firstCapacity;
  // Needing 10000 bytes from 4096 gives 8192, then 16384; the test stops the doubling before it
  // can wrap.
  while (capacity < needed) {
    if (capacity > SIZE_MAX / 2) throw errNoMemory;
    capacity *= 2;
  }
  auto* grown = static_cast<uint8_t*>(realloc(bytes_, capacity));
  if (!grown) throw errNoMemory;
  bytes_ = grown;
  capacity_ = capacity;
}

void TileStream::append(const uint8_t* data, size_t count) {
  if (count == 0) return;
  if (count > SIZE_MAX - length_) throw errNoMemory;
  if (length_ + count > capacity_) reserve(length_ + count);
  memcpy(bytes_ + length_, data, count);
  length_ += count;
}
