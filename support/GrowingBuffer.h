// An owned malloc buffer that bytes are appended to, grown by doubling from
// 64 KB: the compressed streams a run or a trial keeps in memory. A failed
// growth throws errNoMemory and leaves the buffer as it was.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  ~GrowingBuffer() { free(data_); }
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  void append(const uint8_t* bytes, size_t count);
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
