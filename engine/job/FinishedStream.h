// The compressed file that a completed dialog run produced, kept in memory with
// the settings it was made with and the image it was made from, so that "OK"
// can write those very bytes instead of compressing the image again.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"
#include "support/Fingerprint.h"
#include "support/GrowingBuffer.h"

// What identifies the image a stream was compressed from: its size, whether it
// went in as gray, a fingerprint of its pixels (and of its mask where the
// settings smooth by region) and one of the metadata blocks it carries.
struct ImageIdentity {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t gray = 0;
  uint64_t fingerprint = 0;
  uint64_t metadata = 0;

  bool operator==(const ImageIdentity& other) const {
    return width == other.width && height == other.height && gray == other.gray &&
           fingerprint == other.fingerprint && metadata == other.metadata;
  }
};

// A fingerprint of width × height RGB pixels rows `rowBytes` apart and, when
// `mask` is not null, of the mask's bytes. Equal images give equal prints; a
// changed byte changes it but for one chance in 2^64.
uint64_t imageFingerprint(const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t height,
                          const uint8_t* mask, int32_t maskRowBytes);
// imageFingerprint of an image without a mask, fed one row of width × 3 RGB
// bytes at a time from the top: the same value, without the whole image.
class RowFingerprint {
 public:
  RowFingerprint(uint32_t width, uint32_t height);
  void add(const uint8_t* row);
  uint64_t value() const { return print_.value(); }

 private:
  Fingerprint print_;
  size_t rowBytes_;
};

// A fingerprint of the blocks a stream carries: the record's bytes, the
// choice of what is kept and the print resolution.
uint64_t metadataFingerprint(const MetadataToWrite& metadata);

class FinishedStream {
 public:
  FinishedStream(const CompressionSettings& settings, const MetadataChoice& metadata)
      : settings_(settings), metadata_(metadata) {}
  FinishedStream(const FinishedStream&) = delete;
  FinishedStream& operator=(const FinishedStream&) = delete;

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  const CompressionSettings& settings() const { return settings_; }
  // Which metadata blocks the stream carries.
  const MetadataChoice& metadataChoice() const { return metadata_; }

  // Adds bytes at the end; throws errNoMemory, the stream then unchanged.
  void append(const uint8_t* bytes, size_t count) { bytes_.append(bytes, count); }

  // Set by whoever keeps the stream for a later write.
  ImageIdentity image;

 private:
  CompressionSettings settings_;
  MetadataChoice metadata_;
  GrowingBuffer bytes_;
};

// Whether two settings records hold the same six values.
bool sameSettings(const CompressionSettings& a, const CompressionSettings& b);
bool sameChoice(const MetadataChoice& a, const MetadataChoice& b);
