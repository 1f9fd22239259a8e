// An owned malloc buffer that bytes are appended to, grown by doubling from a
// first capacity (64 KB unless told): the compressed streams a run, a trial or
// a preview tile keeps in memory. A failed growth throws errNoMemory and leaves
// the buffer as it was.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

class GrowingBuffer {
 public:
  explicit GrowingBuffer(size_t firstCapacity = 65536)
      : firstCapacity_(firstCapacity ? firstCapacity : 1) {}
  ~GrowingBuffer() { free(data_); }
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  void append(const uint8_t* bytes, size_t count);
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  // Empties the buffer; the room stays for the next stream.
  void clear() { size_ = 0; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t firstCapacity_;
};
