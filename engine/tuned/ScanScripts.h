// The progressive scan scripts of a smaller file. Every script sends all DC
// first in one scan, then each component's AC coefficients in one of a few
// splits into bands, chosen per component by the bytes its bands count to
// (BandBytes.h). tools/tuning/scans.py picked the splits: it sized every
// split of the AC coefficients at a set of cut points, each band whole or by
// successive approximation, on the tuning's photographs, and the splits here
// came within 0.15 % of the best split of each file. Low bands alone pay where
// a component's first coefficients are seldom zero; one long band where its
// blocks are mostly empty, for their EOB runs; successive approximation at
// high qualities, where large values are many. No split has more than five
// bands: the library codes each scan as a pass over the component's blocks.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// The bands of one split: band i runs from firsts[i] to the next first
// less one, the last to 63 (zigzag positions), and is sent in al[i] + 1
// scans: the first without its lowest al[i] bits, then one for each bit.
constexpr int mostBands = 8;
constexpr int mostSplits = 6;
struct BandSplit {
  int count;
  int firsts[mostBands];
  int al[mostBands];
};

// The splits a component may take (at most mostSplits of a kind): luma's (a
// gray image's too), chroma's.
int bandSplitCount(bool chroma);
const BandSplit& bandSplit(bool chroma, int index);
// The last position of band `band`.
int bandLast(const BandSplit& split, int band);
// Whether a save of `quality` weighs the split: one of successive
// approximation only above 90. Below, on the tuning's photographs, such a
// split won a file a tenth of a per cent at most, and counting its
// refinements costs a sixth of a whole compression.
bool splitWeighed(const BandSplit& split, int quality);

// A whole script: the DC scan, each component's first band, the rest of
// each component's bands, low ones first, then the refinements, the higher
// bits first.
constexpr int mostScans = 1 + MAX_COMPS_IN_SCAN * mostBands * 3;
struct ScanScript {
  jpeg_scan_info scans[mostScans];
  int count;
};

// The script of an image of `components` (1 or 3) whose component i takes
// split splits[i] of its kind.
ScanScript scanScriptOf(int components, const int* splits);

// Every script, numbered: component 0's split the most significant digit.
int scanScriptCount(int components);
ScanScript scanScript(int components, int index);
