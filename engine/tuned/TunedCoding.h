// The smaller-file coding of a whole file, from the image's captured
// transform: the tuned tables (through the settings' one mapping), the
// rate-distortion quantisation against the file's own code lengths
// (TunedQuantiser.h), and a standard JPEG written by the library with
// jpeg_write_coefficients. A sequential file gets the optimal tables of the
// coefficients it codes, whatever the Huffman switch says: the quantiser
// works against them. A progressive one codes the script whose bands count
// the fewest bytes (ScanScripts.h), its tables optimised scan by scan by the
// library, as a progressive save's are.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <windows.h>

#include <jpeglib.h>

#include "engine/codec/CoefficientPlanes.h"
#include "engine/codec/CoefficientStore.h"
#include "engine/codec/CompressorStart.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/transform/CapturedTransform.h"
#include "engine/transform/SizingSource.h"

// What the coding chose, for tests and the benchmark.
struct TunedChoice {
  bool rateDistortion = false;  // the tuned coefficients, not the plain rounding's
  uint64_t plainBits = 0;       // the sequential scan's bits with plain rounding
  uint64_t tunedBits = 0;       // ... with the tuned quantisation
  int script = -1;              // progressive: the script coded (scanScript's index)
};

// Compresses the file of `settings` from `transform`, captured of an image
// of `shape` with the settings' pixel key, through `cinfo`: created, with its
// destination (and progress monitor) installed, nothing else done. The
// quantised coefficients go into `store`'s arrays, which stay lent to cinfo.
// On up to `threads` threads (the calling one among them). Throws errGeneric
// (a library error, a transform of another layout), errUserCanceled once
// `abandoned` is non-zero (checked every few block rows), errNoMemory.
TunedChoice compressTuned(j_compress_ptr cinfo, const CapturedTransform& transform,
                          CoefficientStore& store, const ImageShape& shape,
                          const CompressionSettings& settings, const MetadataToWrite& metadata,
                          unsigned threads, const volatile LONG* abandoned);

// The same from the pixels: `source` captured with `settings` into
// `scratch` (the caller's, so that its memory serves one compression after
// another; in `bands` band compressions, 0 as the machine and image suit) and
// quantised into the transform's own blocks, so that it holds one image's
// coefficients, not two. Should plain rounding win, the image is captured
// again for it. The scratch is no transform afterwards. Throws as above, and
// errParameter (smoothing by region without the mask).
TunedChoice captureAndCompressTuned(j_compress_ptr cinfo, CapturedTransform& scratch,
                                    const SizingSource& source, const CompressionSettings& settings,
                                    unsigned bands, unsigned threads,
                                    const volatile LONG* abandoned);

// The coefficients of the smaller file of `settings`, for sizes that read
// them: `source` captured into `scratch` and quantised there in place, as
// captureAndCompressTuned does. The planes lend the scratch's blocks.
CoefficientPlanes captureTunedPlanes(CapturedTransform& scratch, const SizingSource& source,
                                     const CompressionSettings& settings, unsigned bands,
                                     unsigned threads, const volatile LONG* abandoned);

// The script of the progressive smaller file of these coefficients (planes
// such as a smaller file's own, or read back from its stream), as an index of
// scanScript (ScanScripts.h): each component takes the split whose bands
// count the fewest bytes (BandBytes.h), on the calling thread. Throws
// errParameter (planes of another frame), errGeneric, errUserCanceled,
// errNoMemory.
int tunedScanScript(const CoefficientPlanes& planes, const ImageShape& shape,
                    const CompressionSettings& settings, const volatile LONG* abandoned);

// The exact size of the progressive smaller file of these coefficients: its
// script chosen by tunedScanScript, then coded on up to `threads` threads;
// `script`, when given, is set to the script's index. Throws as
// progressiveFileSize does.
uint32_t tunedProgressiveSize(const CoefficientPlanes& planes, const ImageShape& shape,
                              const CompressionSettings& settings, const MetadataToWrite& metadata,
                              unsigned threads, const volatile LONG* abandoned,
                              int* script = nullptr);
