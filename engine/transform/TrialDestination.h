// The destination of one sizing trial: its own record, never the job's. It
// counts the compressed bytes, keeps them when the trial is to be decoded
// and measured, and stops the compression at the next full block once the
// trial is abandoned.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/codec/BlockDestination.h"
#include "support/GrowingBuffer.h"

// The bytes a trial keeps; owned by the trial.
typedef GrowingBuffer TrialStream;

struct TrialOutput {
  uint32_t bytes = 0;              // counted so far; the file's size once finished
  TrialStream* kept = nullptr;     // the stream itself, or null to count only
  const volatile LONG* abandoned;  // non-zero: stop at the next full block
};

// Makes cinfo's destination count into `output`. Call between
// jpeg_create_compress and jpeg_start_compress; `output` outlives the
// compression.
void installTrialDestination(j_compress_ptr cinfo, TrialOutput* output);
