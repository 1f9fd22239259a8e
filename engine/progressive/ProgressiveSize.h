// The exact size of the progressive file a save writes, from the image's
// quantised coefficients, with its scans coded by several threads at once:
// the scans of an optimised progressive stream are coded independently (see
// engine/progressive/ScanJobs.h), so jobs of them run side by side over the same
// read-only planes and the file's size is the sum of their counts.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/codec/CoefficientPlanes.h"
#include "engine/codec/CompressorStart.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"

// The size of the file a save of `settings` with progressive scans writes
// (optimised codes, jpeg_simple_progression's script, the header and the
// metadata markers as the save writes them), given the coefficients that the
// settings quantise the image to. The planes are only read. The scans are
// coded on up to `threads` threads (the calling one among them; 1 codes the
// whole script as one compression), no more than it takes for the others to
// code the rest while one codes the heaviest scan, all ended before it
// returns. Throws
// ErrorCode values: errUserCanceled once `abandoned` is non-zero (checked at
// every row of blocks and every output block of every thread), errParameter
// when the planes do not fit the settings' frame, errNoMemory.
uint32_t progressiveFileSize(const CoefficientPlanes& planes, const ImageShape& shape,
                             const CompressionSettings& settings, const MetadataToWrite& metadata,
                             unsigned threads, const volatile LONG* abandoned);

// The same for a script of the caller's (`scanCount` scans) in place of
// jpeg_simple_progression's; it is split into jobs when its first scan sends
// every component's DC.
uint32_t progressiveFileSize(const CoefficientPlanes& planes, const ImageShape& shape,
                             const CompressionSettings& settings, const MetadataToWrite& metadata,
                             const jpeg_scan_info* script, int scanCount, unsigned threads,
                             const volatile LONG* abandoned);

// A script to size among others.
struct ScriptToSize {
  const jpeg_scan_info* scans;
  int count;
};

// The sizes of the files of several scripts (`count` of them) at once, into
// `sizes`: each script is cut into a job per scan, and a job two scripts
// share (the same scan after the same lead-in, as a scan's bytes depend only
// on the coefficients and its own parameters) is coded once for both. Throws
// as above.
void progressiveFileSizes(const CoefficientPlanes& planes, const ImageShape& shape,
                          const CompressionSettings& settings, const MetadataToWrite& metadata,
                          const ScriptToSize* scripts, int count, unsigned threads,
                          const volatile LONG* abandoned, uint32_t* sizes);

// Threads of the process coding a progressive size right now, the calling
// ones included; only ever changed and read with interlocked operations.
LONG progressiveSizeThreads();
