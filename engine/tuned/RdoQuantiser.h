// Rate-distortion optimised quantisation of one block, for a sequential scan
// coded with known Huffman code lengths. Plain rounding takes each coefficient
// to its nearest step; here each AC coefficient may instead go one step toward
// zero, or to zero, where the bits saved are worth more than the error added.
// The choice is a shortest path over the zigzag positions (the AC symbols of
// a block depend only on the run of zeros before each value and its size
// category, and on where the last value stands): the states are the
// positions given a value, the cost of a path the squared error plus lambda
// times its bits, its end the end-of-block code (none after position 63).
// Runs of sixteen zeros and more pay their ZRL codes. The DC coefficient
// keeps its plain rounding: its code depends on the block before it.
//
// The error is measured in quantisation steps (the error of each coefficient
// of the orthonormal DCT divided by its table value): the tables already say
// how much each frequency matters to the eye, so an error of half a step
// weighs alike at every position.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include "engine/codec/ExactQuantiser.h"

// The trade-off by quality, squared steps per bit: the one place it is set.
float rdoLambda(int quality);

// What each AC symbol costs in a file coded with one table: its code length
// in bits, and for a symbol the table has no code for, more than any code.
struct AcRates {
  float symbolBits[256];
};

// The rates of `table` (as jpeg_gen_optimal_table makes it).
AcRates acRatesOf(const JHUFF_TBL& table);

// One component's quantisation: the library's divisors for plain rounding,
// the step of each coefficient, the code's rates and the trade-off.
struct RdoTable {
  QuantDivisors divisors;
  float inverseStep[DCTSIZE2];  // natural order: 1 / (8 × table value)
  const AcRates* rates = nullptr;
  float lambda = 0;
};

// `table` values in natural order; `rates` outlives the table.
RdoTable rdoTableOf(const JQUANT_TBL& table, const AcRates* rates, float lambda);

// Quantises the library's DCT output `unquantised` (natural order, scaled by
// 8 as the islow DCT leaves it) into `block`. With lambda 0 the block is the
// plain rounding's; every value is the plain one, one step nearer zero or 0.
void rdoQuantiseBlock(const JCOEF* unquantised, const RdoTable& table, JCOEF* block, bool sse2);
