// Asking the host for a document's pixels, and the StoredOptions record that
// the host keeps for us.
#pragma once

#include <stdint.h>

#include "shell/PluginGlobals.h"
#include "shell/StoredOptions.h"

// Row length of the current request: channels requested times the width.
int32_t ComputeRowBytes(const PluginGlobals* globals);

// Makes sure the document has a StoredOptions record; throws errNoMemory when
// the host gives none. Answers true when it made a new one.
bool EnsureStoredOptions(PluginGlobals* globals);
StoredOptions* storedOptions(const PluginGlobals* globals);

// A pixel block fetched from the host; freed by its owner on every path.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(uint8_t* bytes, int32_t rowBytes) : bytes_(bytes), rowBytes_(rowBytes) {}
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  uint8_t* bytes() const { return bytes_; }
  int32_t rowBytes() const { return rowBytes_; }
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  uint8_t* bytes_ = nullptr;
  int32_t rowBytes_ = 0;
};

// The first alpha channel, one byte per pixel; empty when there is none or the
// host cannot deliver it.
PixelBuffer FetchMaskPlane(PluginGlobals* globals);
// The colour pixels as R, G, B triplets (grayscale expanded); empty when they
// cannot be obtained.
PixelBuffer FetchColorPlanes(PluginGlobals* globals);
