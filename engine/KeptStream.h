// The compressed file that a completed dialog run produced, kept in memory with
// the settings it was made with and the image it was made from, so that "OK"
// can write those very bytes instead of compressing the image again.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/CompressionSettings.h"

// What identifies the image a stream was compressed from: its size, whether it
// went in as gray, and a fingerprint of its pixels (and of its mask where the
// settings smooth by region).
struct ImageIdentity {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t gray = 0;
  uint64_t fingerprint = 0;

  bool operator==(const ImageIdentity& other) const {
    return width == other.width && height == other.height && gray == other.gray &&
           fingerprint == other.fingerprint;
  }
};

// A fingerprint of width × height RGB pixels rows `rowBytes` apart and, when
// `mask` is not null, of the mask's bytes. Equal images give equal prints; a
// changed byte changes it but for one chance in 2^64.
uint64_t imageFingerprint(const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t height,
                          const uint8_t* mask, int32_t maskRowBytes);

class KeptStream {
 public:
  explicit KeptStream(const CompressionSettings& settings) : settings_(settings) {}
  ~KeptStream();
  KeptStream(const KeptStream&) = delete;
  KeptStream& operator=(const KeptStream&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  const CompressionSettings& settings() const { return settings_; }

  // Adds bytes at the end; throws errNoMemory, the stream then unchanged.
  void append(const uint8_t* bytes, size_t count);

  // Set by whoever keeps the stream for a later write.
  ImageIdentity image;

 private:
  CompressionSettings settings_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Whether two settings records hold the same six values.
bool sameSettings(const CompressionSettings& a, const CompressionSettings& b);
