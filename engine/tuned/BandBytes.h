// The bytes of the progressive AC scans that send one band of one
// component's coefficients, counted from the quantised coefficients without
// coding them, so that a smaller file can choose its bands among many for the
// price of one pass over its blocks. The symbols are those of the library's
// progressive coder (jcphuff.c, T.81's G.1.2.2 and G.1.2.3), over the
// component's blocks in raster order. A first scan: each value (its lowest
// bits shifted off) as its run and size, a ZRL for each 16 zeros before a
// value, and the blocks whose band ends in zeros gathered into EOB runs of at
// most 32767, each one sent as its size's symbol and extra bits before the
// next value or at the end. A refinement: a value that becomes nonzero as a
// run of size 1 and its sign, the next bit of each value already sent as a
// correction bit after the next symbol, and EOB runs that also end when their
// buffered correction bits would pass the coder's buffer.
// The bits come from the scan's own optimal table (jpeg_gen_optimal_table, as
// the library's gather pass makes it); the bytes add the table's DHT marker,
// the scan's SOS and the padding to a whole byte. Left out: the zero the
// coder stuffs after each 0xFF byte of coded data (about one in 256), which
// only coding finds, so two splits of the same coefficients are compared
// within that.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <windows.h>

#include <jpeglib.h>

#include "engine/codec/CoefficientPlanes.h"

// One AC band of one component, zigzag positions first..last (1 to 63), sent
// by successive approximation in al + 1 scans: its first scan without the
// lowest `al` bits, then a refinement scan for each of them.
constexpr int mostPointTransform = 2;
struct SpectralBand {
  int component;
  int first;
  int last;
  int al;
};

// Counts each of `count` bands of `planes` into `bytes`. `described` is a
// compressor with the image and its sampling described (describeCompression),
// not started: its frame says each component's blocks; its error exit serves
// the table generator. Throws errParameter when the planes do not cover the
// frame's blocks or a band is malformed, errGeneric for a value outside the
// baseline range (the library's JERR_BAD_DCT_COEF), errUserCanceled once
// `abandoned` is non-zero (checked every row of blocks).
void countBandBytes(j_compress_ptr described, const CoefficientPlanes& planes,
                    const SpectralBand* bands, int count, uint64_t* bytes,
                    const volatile LONG* abandoned);
