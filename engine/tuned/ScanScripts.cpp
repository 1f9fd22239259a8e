#include "engine/tuned/ScanScripts.h"

namespace {

// As tools/tuning/scans.py picks them, in its order: each saved the most of
// those left, so the first of equal sizes is the likelier one.
constexpr BandSplit lumaSplits[] = {
    {4, {1, 2, 3, 25}, {}},                 // the first three alone, the middle, the highest
    {5, {1, 2, 3, 4, 6}, {}},               // a short band after the first three
    {2, {1, 3}, {}},                        // two bands: a mostly flat image
    {3, {1, 2, 3}, {0, 0, 2}},              // high qualities: the rest in three scans
    {5, {1, 2, 3, 5, 6}, {0, 0, 0, 0, 2}},  // ... after four short bands
};
constexpr BandSplit chromaSplits[] = {
    {2, {1, 3}, {}},      // the first two together, the rest
    {3, {1, 2, 3}, {}},   // the first two alone, the rest
    {1, {1}, {}},         // one band: chroma that carries little
    {2, {1, 3}, {0, 1}},  // high qualities
};
constexpr int lumaCount = int(sizeof lumaSplits / sizeof lumaSplits[0]);
constexpr int chromaCount = int(sizeof chromaSplits / sizeof chromaSplits[0]);
static_assert(lumaCount <= mostSplits && chromaCount <= mostSplits, "room for every split");

jpeg_scan_info acScan(int component, int first, int last, int ah, int al) {
  jpeg_scan_info scan = {};
  scan.comps_in_scan = 1;
  scan.component_index[0] = component;
  scan.Ss = first;
  scan.Se = last;
  scan.Ah = ah;
  scan.Al = al;
  return scan;
}

constexpr int mostBits = 2;  // the largest al of any split
constexpr int leastApproximatedQuality = 91;

}  // namespace

int bandSplitCount(bool chroma) { return chroma ? chromaCount : lumaCount; }

const BandSplit& bandSplit(bool chroma, int index) {
  return chroma ? chromaSplits[index] : lumaSplits[index];
}

int bandLast(const BandSplit& split, int band) {
  return band + 1 < split.count ? split.firsts[band + 1] - 1 : DCTSIZE2 - 1;
}

bool splitWeighed(const BandSplit& split, int quality) {
  if (quality >= leastApproximatedQuality) return true;
  for (int band = 0; band < split.count; band++)
    if (split.al[band]) return false;
  return true;
}

ScanScript scanScriptOf(int components, const int* splits) {
  ScanScript script = {};
  jpeg_scan_info& dc = script.scans[script.count++];
  dc.comps_in_scan = components;
  for (int i = 0; i < components; i++) dc.component_index[i] = i;
  // Passes: every component's first band, the other bands, then each
  // refinement bit from the highest down.
  for (int pass = 0; pass < 2 + mostBits; pass++) {
    const int ah = pass < 2 ? 0 : mostBits - (pass - 2);
    for (int i = 0; i < components; i++) {
      const BandSplit& split = bandSplit(i > 0, splits[i]);
      for (int band = pass == 1 ? 1 : 0; band < (pass == 0 ? 1 : split.count); band++) {
        const int first = split.firsts[band], last = bandLast(split, band);
        if (pass < 2) {
          script.scans[script.count++] = acScan(i, first, last, 0, split.al[band]);
        } else if (split.al[band] >= ah) {
          script.scans[script.count++] = acScan(i, first, last, ah, ah - 1);
        }
      }
    }
  }
  return script;
}

int scanScriptCount(int components) {
  return components == 1 ? lumaCount : lumaCount * chromaCount * chromaCount;
}

ScanScript scanScript(int components, int index) {
  int splits[MAX_COMPS_IN_SCAN] = {};
  for (int i = components - 1; i >= 0; i--) {
    const int kinds = bandSplitCount(i > 0);
    splits[i] = index % kinds;
    index /= kinds;
  }
  return scanScriptOf(components, splits);
}
