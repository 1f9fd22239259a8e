// One preview tile's compressed stream, kept whole in memory. It starts with
// room for 4096 bytes and doubles whenever a tile needs more: a 32 × 32 tile at
// the top quality with full-resolution colour, or of pure noise, compresses to
// well over 4096 bytes, and such a stream must be neither cut short nor written
// beyond its buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

class TileStream {
 public:
  TileStream() = default;
  ~TileStream();
  TileStream(const TileStream&) = delete;
  TileStream& operator=(const TileStream&) = delete;

  const uint8_t* bytes() const { return bytes_; }
  size_t length() const { return length_; }
  size_t capacity() const { return capacity_; }

  // Empties the stream; the room stays for the next tile.
  void clear() { length_ = 0; }
  // Adds count bytes at the end, growing the room first when needed; throws
  // errNoMemory when it cannot grow (the stream is then unchanged).
  void append(const uint8_t* data, size_t count);

 private:
  void reserve(size_t needed);

  uint8_t* bytes_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
};
