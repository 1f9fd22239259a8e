// A capture split into bands of iMCU rows, compressed at once on threads.
// Each band is a compression of its own rows plus, when smoothing asks for
// context rows, one iMCU row of the real neighbours above and below; its own
// block rows go straight into the shared transform's arrays and the
// neighbours' into a scratch row of its own, so that a band holds nothing
// image-sized. The image's true top and bottom stay the only edges the
// library pads, and the result is the one-thread capture's to the bit.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <windows.h>

#include <jpeglib.h>

#include "engine/codec/CoefficientStore.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/transform/SizingSource.h"

// The bands a capture of `imcuRows` iMCU rows takes with `asked` bands (0:
// one per processor): never more than each keeping a few iMCU rows.
unsigned captureBandCount(uint32_t imcuRows, unsigned asked);

// The memory one band's compressor holds beside the shared arrays.
uint64_t captureBandMemory(uint32_t width);

// Fills the arrays that `whole`, a started whole-image compression of the
// source with `settings`, requested from `store` by `bands` band
// compressions, the calling thread coding one and joining every other before
// it returns. Throws the first band's error (errNoMemory, errGeneric) or
// errUserCanceled once `abandoned` is non-zero.
void captureInBands(const SizingSource& source, const CompressionSettings& settings,
                    j_compress_ptr whole, const CoefficientStore& store, unsigned bands,
                    const volatile LONG* abandoned);
