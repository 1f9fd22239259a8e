/*
 * Appends bytes to a heap block that doubles until they fit; a failed growth changes no member.
 */
#include "support/GrowingBuffer.h"

#include <string.h>

#include "support/ErrorCodes.h"

void GrowingBuffer::append(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  if (count > capacity_ - size_) {
    size_t capacity = capacity_ ? capacity_ : firstCapacity_;
    // With 65536 bytes held, 70000 more pass over 131072 and take 262144.
    while (capacity - size_ < count) {
      if (capacity > SIZE_MAX / 2) throw errNoMemory;
      capacity *= 2;
    }
    auto* grown = static_cast<uint8_t*>(realloc(data_, capacity));
    if (!grown) throw errNoMemory;
    data_ = grown;
    capacity_ = capacity;
  }
  memcpy(data_ + size_, bytes, count);
  size_ += count;
}
