/*
 * Makes a JPEG from captured DCT coefficients, quantised with regard to the bits they cost, or
 * gives just the quantised planes or the progressive file's size. A compression takes arrays for
 * the coefficients, quantises into them, then has libjpeg code those same arrays. They are either
 * a store's, which leaves the transform intact, or the transform's own rows, which are overwritten
 * and may need a second capture. A progressive scan script is chosen from the quantised values, so
 * it comes after quantising and before coding. Sizing and saving choose it through the same
 * function and so agree on it.
 */
#include "engine/tuned/TunedCoding.h"

#include "engine/codec/CodecErrors.h"
#include "engine/progressive/ProgressiveSize.h"
#include "engine/tuned/BandBytes.h"
#include "engine/tuned/ScanScripts.h"
#include "engine/tuned/TunedQuantiser.h"
#include "support/ErrorCodes.h"

namespace {

// The arrays jpeg_write_coefficients takes, and the rows the quantiser fills.
struct CodedArrays {
  // Null when the transform's own rows are used: write then takes its handles from a lending of
  // the planes.
  jvirt_barray_ptr handles[MAX_COMPONENTS] = {};
  // The same memory that planes describes, but writable: what the quantiser stores here is what
  // the script choice and the coder read.
  JBLOCKROW* rows[MAX_COMPONENTS] = {};
  CoefficientPlanes planes;
};

// The transform's own rows, which a compressor reads through a lending of
// the planes (CoefficientPlanes.h), as it reads a decoder's.
CodedArrays ownArrays(const CapturedTransform& transform) {
  CodedArrays arrays;
  arrays.planes.count = transform.components();
  for (int i = 0; i < transform.components(); i++) {
    // The const is dropped because quantising overwrites these rows; both callers hold the
    // transform as a non-const scratch.
    arrays.rows[i] = const_cast<JBLOCKROW*>(transform.rows(i));
    arrays.planes.planes[i] = {transform.rows(i), transform.arrayRows(i),
                               transform.arrayBlocksPerRow(i)};
  }
  return arrays;
}

// Gets one array per component from the store, with the transform's dimensions. The rows are the
// store's, so it has to last until the coding is finished.
CodedArrays storeArrays(j_compress_ptr cinfo, const CapturedTransform& transform,
                        CoefficientStore& store) {
  CodedArrays arrays;
  arrays.planes.count = transform.components();
  store.lendTo(cinfo);
  for (int i = 0; i < transform.components(); i++) {
    arrays.handles[i] =
        store.provideArray(reinterpret_cast<j_common_ptr>(cinfo), transform.arrayBlocksPerRow(i),
                           transform.arrayRows(i), false);
    const CoefficientStore::Array& array = store.array(i);
    arrays.rows[i] = array.rows;
    arrays.planes.planes[i] = {array.rows, array.rowCount, array.blocksPerRow};
  }
  return arrays;
}

// Quantises the transform into the arrays by the tables of a save of
// `settings`, which come from its parameters alone.
TunedOutcome quantise(const CapturedTransform& transform, const CodedArrays& arrays,
                      const ImageShape& shape, const CompressionSettings& settings,
                      Quantisation wanted, bool sourceKept, unsigned threads,
                      const volatile LONG* abandoned) {
  // Described but not started. It has to live until quantiseTuned returns, as the components point
  // at its quantisation tables.
  Compressor parameters;
  jpeg_create_compress(parameters.get());
  describeCompression(parameters.get(), shape, settings);
  if (parameters->num_components != transform.components()) throw errGeneric;
  TunedComponent components[MAX_COMPONENTS];
  for (int i = 0; i < transform.components(); i++) {
    const jpeg_component_info& info = parameters->comp_info[i];
    if (info.quant_tbl_no < 0 || info.quant_tbl_no >= NUM_QUANT_TBLS) throw errGeneric;
    components[i] = {parameters->quant_tbl_ptrs[info.quant_tbl_no], info.dc_tbl_no, info.ac_tbl_no,
                     arrays.rows[i]};
  }
  return quantiseTuned(parameters.get(), transform, components, settings.quality, wanted,
                       sourceKept, threads, abandoned);
}

// Leaves script at its default; write sets it for a progressive file.
TunedChoice choiceOf(const TunedOutcome& outcome) {
  TunedChoice choice;
  choice.rateDistortion = outcome.tuned;
  choice.plainBits = outcome.plainBits;
  choice.tunedBits = outcome.tunedBits;
  return choice;
}

// Writes the quantised arrays: baseline with the optimal tables of `counts`,
// or progressive with the script that sizes smallest.
void write(j_compress_ptr cinfo, const CapturedTransform& transform, CodedArrays& arrays,
           bool inPlace, const TunedOutcome& outcome, const ImageShape& shape,
           const CompressionSettings& settings, const MetadataToWrite& metadata,
           const volatile LONG* abandoned, TunedChoice& choice) {
  // Declared at function level so that it outlives jpeg_finish_compress, where libjpeg reads the
  // coefficients of a compression started from arrays.
  PlaneLending lending(arrays.planes, nullptr, 0);
  jvirt_barray_ptr* handles = arrays.handles;
  if (inPlace) {
    lending.lendTo(cinfo);
    handles = lending.arrays();
  }
  CompressionSettings coded = settings;
  coded.optimizeHuffman = 1;
  if (!settings.progressive) {
    startCoefficientCompression(cinfo, shape, coded, metadata, handles, true);
    // libjpeg works out each component's block dimensions at the start, so the layout can be
    // compared only now, and must be before any block is read.
    transform.checkLayoutOf(cinfo);
    // Set between the start and jpeg_finish_compress, which codes the blocks by these tables. The
    // counts come from the quantising itself, so no gathering pass over the blocks is needed.
    setOptimalTables(cinfo, outcome.counts, outcome.tables);
    jpeg_finish_compress(cinfo);
    return;
  }
  choice.script = tunedScanScript(arrays.planes, shape, settings, abandoned);
  // Kept in this scope until the coding is finished, since libjpeg's scan_info is a pointer to the
  // scans.
  const ScanScript script = scanScript(transform.components(), choice.script);
  startCoefficientCompression(cinfo, shape, coded, metadata, handles, false, script.scans,
                              script.count);
  transform.checkLayoutOf(cinfo);
  jpeg_finish_compress(cinfo);
}

// Captures the source into the scratch and quantises it in place; should
// plain rounding win once the transform is spent, captures it again for that.
TunedOutcome captureAndQuantise(CapturedTransform& scratch, const CodedArrays& arrays,
                                const SizingSource& source, const CompressionSettings& settings,
                                unsigned bands, unsigned threads, const volatile LONG* abandoned) {
  TunedOutcome outcome = quantise(scratch, arrays, source.shape, settings, Quantisation::best,
                                  false, threads, abandoned);
  if (!outcome.sourceSpent) return outcome;
  // Rare: the rate-distortion choice saved too little to be sure of a
  // smaller file (a tiny image), and the plain values are gone.
  scratch.capture(source, settings, abandoned, bands);
  // arrays still holds the row pointers taken after the first capture, so the second capture must
  // fill those same rows.
  TunedOutcome plain = quantise(scratch, arrays, source.shape, settings, Quantisation::plain, false,
                                threads, abandoned);
  // Carries over the first attempt's figure, so the outcome reports what the rejected tuned choice
  // would have cost beside the plain result.
  plain.tunedBits = outcome.tunedBits;
  return plain;
}

}  // namespace

int tunedScanScript(const CoefficientPlanes& planes, const ImageShape& shape,
                    const CompressionSettings& settings, const volatile LONG* abandoned) {
  CompressionSettings progressive = settings;
  progressive.progressive = 1;
  Compressor described;
  jpeg_create_compress(described.get());
  describeCompression(described.get(), shape, progressive);
  const int components = described->num_components;
  if (components != planes.count || (components != 1 && components != 3)) throw errParameter;
  // Every split's bands, each counted once: the splits of a kind share many.
  SpectralBand bands[MAX_COMPS_IN_SCAN * mostSplits * mostBands];
  int count = 0;
  int bandOf[MAX_COMPS_IN_SCAN][mostSplits][mostBands];
  for (int c = 0; c < components; c++) {
    for (int s = 0; s < bandSplitCount(c > 0); s++) {
      const BandSplit& split = bandSplit(c > 0, s);
      // Leaves this split's bandOf entries unset. The summing loop below must skip by the same
      // test, or it would read them.
      if (!splitWeighed(split, settings.quality)) continue;
      for (int b = 0; b < split.count; b++) {
        const SpectralBand band = {c, split.firsts[b], bandLast(split, b), split.al[b]};
        int at = 0;
        while (at < count && (bands[at].component != c || bands[at].first != band.first ||
                              bands[at].last != band.last || bands[at].al != band.al))
          at++;
        // Luma splits 0 and 1 both start with bands 1..1 and 2..2, so their nine bands take seven
        // entries. Even with nothing shared there is room: 19 luma bands and 8 for each chroma
        // component make 35.
        if (at == count) bands[count++] = band;
        bandOf[c][s][b] = at;
      }
    }
  }
  uint64_t bytes[sizeof bands / sizeof bands[0]];
  countBandBytes(described.get(), planes, bands, count, bytes, abandoned);
  int index = 0;
  for (int c = 0; c < components; c++) {
    // Split 0 of either kind has no successive approximation, so it is weighed at every quality
    // and best always names a weighed split.
    int best = 0;
    uint64_t bestBytes = UINT64_MAX;
    for (int s = 0; s < bandSplitCount(c > 0); s++) {
      if (!splitWeighed(bandSplit(c > 0, s), settings.quality)) continue;
      uint64_t total = 0;
      // Each band's bytes include its scans' headers and tables, at least 31 bytes a scan, so a
      // three-band split starts 62 bytes behind a single band and must win that back. The DC scan
      // is left out, being the same in every script.
      for (int b = 0; b < bandSplit(c > 0, s).count; b++) total += bytes[bandOf[c][s][b]];
      // The first of equals: the splits are in the order of how often they won.
      if (total < bestBytes) {
        bestBytes = total;
        best = s;
      }
    }
    // Mixed-radix number that scanScript takes apart again, component 0 most significant. With
    // four chroma splits, choices 2, 1 and 3 give 2 × 4 + 1 = 9, then 9 × 4 + 3 = 39.
    index = index * bandSplitCount(c > 0) + best;
  }
  return index;
}

// Expects planes already quantised. It forces progressive coding and optimal tables, as write
// codes a progressive file, so the size is that of such a save whatever the settings say; script
// may be null.
uint32_t tunedProgressiveSize(const CoefficientPlanes& planes, const ImageShape& shape,
                              const CompressionSettings& settings, const MetadataToWrite& metadata,
                              unsigned threads, const volatile LONG* abandoned, int* script) {
  const int chosen = tunedScanScript(planes, shape, settings, abandoned);
  if (script) *script = chosen;
  CompressionSettings progressive = settings;
  progressive.progressive = 1;
  progressive.optimizeHuffman = 1;
  const ScanScript scans = scanScript(planes.count, chosen);
  return progressiveFileSize(planes, shape, progressive, metadata, scans.scans, scans.count,
                             threads, abandoned);
}

// Quantises into the store with the source kept, so the same transform can serve further
// compressions.
TunedChoice compressTuned(j_compress_ptr cinfo, const CapturedTransform& transform,
                          CoefficientStore& store, const ImageShape& shape,
                          const CompressionSettings& settings, const MetadataToWrite& metadata,
                          unsigned threads, const volatile LONG* abandoned) {
  CodedArrays arrays = storeArrays(cinfo, transform, store);
  const TunedOutcome outcome =
      quantise(transform, arrays, shape, settings, Quantisation::best, true, threads, abandoned);
  TunedChoice choice = choiceOf(outcome);
  write(cinfo, transform, arrays, false, outcome, shape, settings, metadata, abandoned, choice);
  return choice;
}

// Needs no second set of coefficients: the scratch is quantised in place and lent to the
// compressor, and afterwards holds quantised values.
TunedChoice captureAndCompressTuned(j_compress_ptr cinfo, CapturedTransform& scratch,
                                    const SizingSource& source, const CompressionSettings& settings,
                                    unsigned bands, unsigned threads,
                                    const volatile LONG* abandoned) {
  scratch.capture(source, settings, abandoned, bands);
  CodedArrays arrays = ownArrays(scratch);
  const TunedOutcome outcome =
      captureAndQuantise(scratch, arrays, source, settings, bands, threads, abandoned);
  TunedChoice choice = choiceOf(outcome);
  write(cinfo, scratch, arrays, true, outcome, source.shape, settings, source.metadata, abandoned,
        choice);
  return choice;
}

CoefficientPlanes captureTunedPlanes(CapturedTransform& scratch, const SizingSource& source,
                                     const CompressionSettings& settings, unsigned bands,
                                     unsigned threads, const volatile LONG* abandoned) {
  scratch.capture(source, settings, abandoned, bands);
  const CodedArrays arrays = ownArrays(scratch);
  captureAndQuantise(scratch, arrays, source, settings, bands, threads, abandoned);
  // The planes point into the scratch's rows, so they are good only until it is captured again or
  // destroyed.
  return arrays.planes;
}
