// Optimised Huffman codes for a sequential trial from a kept transform,
// without the library's gather pass: the transform is quantised in the
// scan's own block order (into the trial's arrays, or into a scratch block
// when they are banded, for the output pass to quantise again), each block
// counted as it is made, padding blocks included where an interleaved scan codes them, each
// component on a thread of its own (its DC prediction is its own, and the
// counts of a table only add up), and the counts handed to the library's own
// jpeg_gen_optimal_table. The compressor
// then writes one output pass with those tables, the very pass and tables an
// optimising compression writes after gathering the same counts.
#pragma once

#include <windows.h>

#include "engine/codec/CoefficientStore.h"
#include "engine/transform/CapturedTransform.h"

// Call after jpeg_write_coefficients with optimize_coding off, before
// jpeg_finish_compress; `store` holds the arrays given to it, laid out as the
// transform. Throws errGeneric (a value outside the baseline range, as the
// library refuses it) and errUserCanceled once `abandoned` is non-zero.
void quantiseWithOptimalCodes(j_compress_ptr cinfo, const CapturedTransform& transform,
                              const CoefficientStore& store, const volatile LONG* abandoned);
