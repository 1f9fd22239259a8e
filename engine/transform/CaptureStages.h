// What every capture of a transform does to a compressor started in
// whole-image mode: the forward DCT keeps its output unquantised, the first
// pass gathers no statistics, and the rows are fed until the last of them.
// Shared by the capture on one thread and by each band of a banded one.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <windows.h>

#include <jpeglib.h>

#include "engine/transform/TrialRows.h"

// Replaces the DCT and the entropy coder's first pass of a started
// compressor. Throws errGeneric unless it uses the islow DCT, the one whose
// scale the trials divide by.
void keepUnquantisedDct(j_compress_ptr cinfo);

// Feeds the compressor's image_height rows, taking row y from source row
// `firstSourceRow + y`. Throws errUserCanceled at the row after `abandoned`
// or `stopped` (may be null) turns non-zero.
void feedCaptureRows(j_compress_ptr cinfo, TrialRows& rows, uint32_t firstSourceRow,
                     const volatile LONG* abandoned, const volatile LONG* stopped);
