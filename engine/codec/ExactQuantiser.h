// Quantisation of unquantised DCT blocks exactly as libjpeg-turbo 2.1.5
// quantises after its accurate integer DCT (jcdctmgr.c): each divisor is the
// table's value times 8, the DCT's own scale, and the division is the
// library's multiplication by a 16-bit reciprocal with a rounding correction,
// from compute_reciprocal. Its SIMD form and its C form give the same values;
// so do the two forms here.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// The reciprocal form of one quantisation table, in natural order.
struct QuantDivisors {
  alignas(16) uint16_t reciprocal[DCTSIZE2];
  alignas(16) uint16_t correction[DCTSIZE2];
  alignas(16) uint16_t scale[DCTSIZE2];  // 2^(32 - r): the SIMD form's second shift
  uint8_t shift[DCTSIZE2];               // r: the C form's whole shift
};

// The divisors of `table` as the library computes them for the islow DCT.
QuantDivisors divisorsOf(const JQUANT_TBL& table);
// Those of the table of cinfo's component `component`; errGeneric without one.
QuantDivisors divisorsOfComponent(j_compress_ptr cinfo, int component);

// One block: the library's DCT output `unquantised` divided into `block`.
void quantiseBlockPortable(const JCOEF* unquantised, const QuantDivisors& divisors, JCOEF* block);
void quantiseBlockSse2(const JCOEF* unquantised, const QuantDivisors& divisors, JCOEF* block);

// `count` blocks one after another, in the fastest form the processor has;
// `blocks` may be `unquantised` itself, as each value is read before it is
// written.
void quantiseBlocks(const JBLOCK* unquantised, const QuantDivisors& divisors, JBLOCK* blocks,
                    size_t count, bool sse2);
