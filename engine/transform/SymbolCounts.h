// The Huffman symbol counts of one sequential scan, made exactly as the
// library's gather pass makes them (jchuff.c's htest_one_block): per block
// the size category of its DC difference, and for its AC coefficients in
// zigzag order each run and size, a ZRL for each 16 zeros before a value and
// an EOB after the last value unless it is the 63rd. The SSE2 form finds the
// nonzero coefficients from a mask instead of testing each one; both forms
// give the same counts.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// One table's counts, indexed by symbol; the 257th is the library's reserved
// pseudo-symbol, left at zero.
struct TableCounts {
  long counts[257] = {};
};

// Counts `block` (quantised, natural order) whose component's previous DC
// was `lastDc`. False: a value outside the baseline range, as the library
// refuses with JERR_BAD_DCT_COEF.
bool countBlockPortable(const JCOEF* block, int lastDc, TableCounts& dc, TableCounts& ac);
bool countBlockSse2(const JCOEF* block, int lastDc, TableCounts& dc, TableCounts& ac);

// A padding block at the right or bottom edge of an interleaved scan: all its
// AC zero, its DC the block's before it, so a DC difference of 0 and an EOB.
inline void countPaddingBlock(TableCounts& dc, TableCounts& ac) {
  dc.counts[0]++;
  ac.counts[0]++;
}
