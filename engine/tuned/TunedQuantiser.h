// The quantisation of a whole image for the smaller-file coding: a first pass
// of plain rounding gives the symbol counts of the sequential scan, the
// counts the Huffman code lengths a file of those coefficients would have,
// and the rate-distortion quantiser (RdoQuantiser.h) then quantises every
// block against those lengths. The counts of what it made come back, for the
// optimal tables of the file. Should the tuned coefficients not come out
// smaller than plain rounding's (by the bits the counts give, each set with
// its own optimal tables), the plain ones are kept.
//
// Every block is quantised on its own (the DC keeps its plain rounding, and
// the AC choices depend only on the block and the code), so rows of blocks
// are dealt out to threads; only the DC differences follow the scan's order,
// and they are counted afterwards in one walk over the DC values.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <windows.h>

#include <jpeglib.h>

#include "engine/transform/CapturedTransform.h"
#include "engine/transform/SymbolCounts.h"

// The counts of a sequential scan, by table number.
struct SequentialCounts {
  TableCounts dc[NUM_HUFF_TBLS];
  TableCounts ac[NUM_HUFF_TBLS];
};

// The optimal tables of a scan's counts, made once each: the library's
// jpeg_gen_optimal_table took three quarters of a preview tile's time when
// the bits of both quantisations and the file's tables each made their own.
// A table whose counts are all zero is not made.
struct SequentialTables {
  JHUFF_TBL dc[NUM_HUFF_TBLS];
  JHUFF_TBL ac[NUM_HUFF_TBLS];
};

// One component's part: its table, its Huffman table numbers and where its
// quantised blocks go (rows laid out as the transform's arrays; they may be
// the transform's own rows, each block being read whole before it is
// written).
struct TunedComponent {
  const JQUANT_TBL* table;
  int dcTable;
  int acTable;
  JBLOCKROW* target;
};

// Whether the tuned quantisation may be kept (when it codes fewer bits), or
// plain rounding is asked for.
enum class Quantisation : uint8_t { best, plain };

struct TunedOutcome {
  SequentialCounts counts;  // of the coefficients kept
  SequentialTables tables;  // ... and their optimal tables
  uint64_t plainBits = 0;   // the scan's bits with plain rounding
  uint64_t tunedBits = 0;   // ... and with the tuned quantisation
  bool tuned = false;       // the tuned coefficients were kept
  // In place, plain rounding won but the source is spent: the blocks hold
  // neither, and the image must be captured again for plain rounding.
  bool sourceSpent = false;
};

// Quantises `transform` for a save of `quality` whose components are
// `components` (as many as the transform's), the image's scan interleaved
// when it has more than one; `cinfo` is any compressor, for
// jpeg_gen_optimal_table and its error exit. `sourceKept`: the targets are
// not the transform's own blocks. On up to `threads` threads, the calling one
// among them. Throws errGeneric (a value outside the baseline range),
// errUserCanceled once `abandoned` is non-zero, errNoMemory.
TunedOutcome quantiseTuned(j_compress_ptr cinfo, const CapturedTransform& transform,
                           const TunedComponent* components, int quality, Quantisation wanted,
                           bool sourceKept, unsigned threads, const volatile LONG* abandoned);

// The bits a scan with these counts codes into with its own optimal tables,
// the tables' DHT bytes included.
uint64_t sequentialBits(j_compress_ptr cinfo, const SequentialCounts& counts);

// Sets cinfo's Huffman tables, those its components use, to the optimal ones
// for `counts` (as the library's gather pass would), which `tables` holds
// (an outcome's tables for its counts).
void setOptimalTables(j_compress_ptr cinfo, const SequentialCounts& counts,
                      const SequentialTables& tables);
