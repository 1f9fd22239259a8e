// A sizing trial's compression from a kept transform: the header, tables and
// scans of a save with the trial's settings, its coefficients the kept DCT
// quantised exactly as the library quantises it, written with
// jpeg_write_coefficients. The stream is the save's byte for byte: the
// transcoder pads the right and bottom edges with the same dummy blocks
// (zero AC, the DC of the block before) as a compression from pixels does.
// Optimised sequential codes are counted while quantising (OptimalCodes.h);
// plain codes and progressive scans quantise each row as the library first
// reads it and leave the rest to the library. With the smaller file on, the
// transform is quantised and written by the smaller file's own coding
// (engine/tuned/TunedCoding.h), as its save does.
#pragma once

#include "engine/codec/CoefficientStore.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/transform/CapturedTransform.h"
#include "engine/transform/SizingSource.h"
#include "engine/transform/TrialDestination.h"

// Compresses into `output`, the quantised coefficients in `store`. Throws
// errGeneric (a library error, a transform whose layout is not that of these
// settings, or output's abandoned flag set: the trial stops at its next row
// or output block), errUserCanceled (also abandoned) and errNoMemory.
void compressFromTransform(const CapturedTransform& transform, const SizingSource& source,
                           const CompressionSettings& settings, TrialOutput* output,
                           CoefficientStore& store);

// A smaller-file trial from the pixels: the source captured into a transform
// of the trial's own, quantised in place and written as a save of `settings`
// writes it. Throws as above, and errParameter (smoothing by region without
// the mask).
void compressTunedFromPixels(const SizingSource& source, const CompressionSettings& settings,
                             TrialOutput* output);
