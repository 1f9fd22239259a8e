#include "support/Bytes.h"

#include <stdlib.h>
#include <string.h>

#include "support/ErrorCodes.h"

char* duplicateString(const char* text) {
  if (!text) return nullptr;
  const size_t length = strlen(text);
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) throw errNoMemory;
  memcpy(copy, text, length + 1);
  return copy;
}

void copyBytes(const void* source, void* destination, size_t count) {
  // Forward, byte by byte: callers may rely on a forward copy of overlapping blocks.
  const uint8_t* from = static_cast<const uint8_t*>(source);
  uint8_t* to = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < count; i++) to[i] = from[i];
}

void fillBytes(void* destination, int value, size_t count) {
  memset(destination, value & 0xFF, count);
}
