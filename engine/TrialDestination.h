// The destination of one sizing trial: its own record, never the job's. It
// counts the compressed bytes, keeps them when the trial is to be decoded
// and measured, and stops the compression at the next full block once the
// trial is abandoned.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/BlockDestination.h"

// The bytes a trial keeps; owned by the trial, grown by doubling.
class TrialStream {
 public:
  TrialStream() = default;
  ~TrialStream() { free(bytes_); }
  TrialStream(const TrialStream&) = delete;
  TrialStream& operator=(const TrialStream&) = delete;

  // Throws errNoMemory.
  void append(const uint8_t* bytes, size_t count);
  const uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct TrialOutput {
  uint32_t bytes = 0;              // counted so far; the file's size once finished
  TrialStream* kept = nullptr;     // the stream itself, or null to count only
  const volatile LONG* abandoned;  // non-zero: stop at the next full block
};

// Makes cinfo's destination count into `output`. Call between
// jpeg_create_compress and jpeg_start_compress; `output` outlives the
// compression.
void installTrialDestination(j_compress_ptr cinfo, TrialOutput* output);
