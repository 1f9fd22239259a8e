#include "engine/sizing/CoefficientTrial.h"

#include <jerror.h>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CompressorStart.h"
#include "engine/codec/ExactQuantiser.h"
#include "engine/kernels/BlendRow.h"
#include "engine/sizing/OptimalCodes.h"
#include "engine/threads/HelperThreads.h"
#include "engine/tuned/TunedCoding.h"
#include "support/ErrorCodes.h"

namespace {

// The rows of each array a trial holds at once: the transcoder reads one
// iMCU row (at most two block rows) at a time, each pass in order, and every
// row is quantised again from the transform when a pass comes back to it.
// On 18 megapixels a trial so holds 1 MB instead of 51 (or 102 with Better
// Image), at the price of quantising each row once more for each pass over it.
constexpr JDIMENSION trialBandRows = 4;

void provideArrays(j_compress_ptr cinfo, const CapturedTransform& transform,
                   CoefficientStore& store, jvirt_barray_ptr* arrays) {
  for (int i = 0; i < transform.components(); i++) {
    arrays[i] =
        store.provideArray(reinterpret_cast<j_common_ptr>(cinfo), transform.arrayBlocksPerRow(i),
                           transform.arrayRows(i), false, trialBandRows);
  }
}

// Quantises the transform's rows as the transcoder reads them into the band,
// so that the entropy coder finds them still in the cache; only the real
// blocks, as the transcoder never reads the arrays' padding.
class QuantisingFiller : public CoefficientStore::RowFiller {
 public:
  QuantisingFiller(j_compress_ptr cinfo, const CapturedTransform& transform,
                   const volatile LONG* abandoned)
      : transform_(transform), abandoned_(abandoned), sse2_(processorHasSse2()) {
    for (int i = 0; i < transform.components(); i++) divisors_[i] = divisorsOfComponent(cinfo, i);
  }

  void fillRows(j_common_ptr cinfo, int component, JBLOCKARRAY rows, JDIMENSION firstRow,
                JDIMENSION endRow) override {
    // An abandoned trial ends the library's way, as its destination does.
    if (*abandoned_) abortCodec(cinfo, JERR_FILE_WRITE);
    const TransformComponent& layout = transform_.component(component);
    if (endRow > layout.heightInBlocks) endRow = layout.heightInBlocks;
    for (JDIMENSION row = firstRow; row < endRow; row++) {
      quantiseBlocks(transform_.blockRow(component, row), divisors_[component], rows[row],
                     layout.widthInBlocks, sse2_);
    }
  }

 private:
  const CapturedTransform& transform_;
  const volatile LONG* abandoned_;
  bool sse2_;
  QuantDivisors divisors_[MAX_COMPONENTS];
};

// The filler serves the store for one compression, on every path out.
class FillerLoan {
 public:
  FillerLoan(CoefficientStore& store, CoefficientStore::RowFiller* filler) : store_(store) {
    store.fillOnAccess(filler);
  }
  ~FillerLoan() { store_.fillOnAccess(nullptr); }
  FillerLoan(const FillerLoan&) = delete;
  FillerLoan& operator=(const FillerLoan&) = delete;

 private:
  CoefficientStore& store_;
};

}  // namespace

void compressFromTransform(const CapturedTransform& transform, const SizingSource& source,
                           const CompressionSettings& settings, TrialOutput* output,
                           CoefficientStore& store) {
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  installTrialDestination(compressor.get(), output);
  if (settings.smallerFile) {
    compressTuned(compressor.get(), transform, store, source.shape, settings, source.metadata,
                  HelperThreads::processors(), output->abandoned);
    return;
  }
  store.lendTo(compressor.get());
  jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
  provideArrays(compressor.get(), transform, store, arrays);
  // A progressive file gathers counts for each of its scans, each of its own
  // kind: those stay the library's.
  const bool ownCodes = settings.optimizeHuffman && !settings.progressive;
  startCoefficientCompression(compressor.get(), source.shape, settings, source.metadata, arrays,
                              ownCodes);
  transform.checkLayoutOf(compressor.get());
  // The codes are counted over the whole transform first; the output pass
  // then quantises it once more, band by band, as every other trial's does.
  if (ownCodes) quantiseWithOptimalCodes(compressor.get(), transform, store, output->abandoned);
  QuantisingFiller filler(compressor.get(), transform, output->abandoned);
  FillerLoan loan(store, &filler);
  jpeg_finish_compress(compressor.get());
}

void compressTunedFromPixels(const SizingSource& source, const CompressionSettings& settings,
                             TrialOutput* output) {
  CapturedTransform transform;
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  installTrialDestination(compressor.get(), output);
  captureAndCompressTuned(compressor.get(), transform, source, settings, 0,
                          HelperThreads::processors(), output->abandoned);
}
