#include "engine/KeptTransform.h"

#include <string.h>

#include "engine/CodecErrors.h"
#include "engine/CodecInternals.h"
#include "engine/CompressorStart.h"
#include "engine/TrialDestination.h"
#include "engine/TrialRows.h"
#include "support/ErrorCodes.h"

namespace {

// In place of the library's forward_DCT, whose contract (jpegint.h) is: the
// num_blocks blocks of samples from sample_data[start_row..] at start_col go
// into coef_blocks[0..num_blocks). It converts and transforms as the library
// does (jcdctmgr.c's convsamp, then its islow DCT) but keeps the result
// unquantised: in whole-image mode coef_blocks are rows of the arrays that
// the memory manager's virtual arrays, here the transform's store, hold.
void keepForwardDct(j_compress_ptr, jpeg_component_info*, JSAMPARRAY sampleData,
                    JBLOCKROW coefBlocks, JDIMENSION startRow, JDIMENSION startColumn,
                    JDIMENSION blockCount) {
  alignas(32) DctElement workspace[DCTSIZE2];
  const bool simd = jsimd_can_fdct_islow() != 0;
  JSAMPARRAY rows = sampleData + startRow;
  for (JDIMENSION b = 0; b < blockCount; b++, startColumn += DCTSIZE) {
    for (int y = 0; y < DCTSIZE; y++) {
      const JSAMPLE* samples = rows[y] + startColumn;
      for (int x = 0; x < DCTSIZE; x++)
        workspace[y * DCTSIZE + x] = DctElement(samples[x] - CENTERJSAMPLE);
    }
    (simd ? jsimd_fdct_islow : jpeg_fdct_islow)(workspace);
    static_assert(sizeof(DctElement) == sizeof(JCOEF), "16-bit DCT outputs fit a coefficient");
    memcpy(coefBlocks[b], workspace, sizeof workspace);
  }
}

// The first pass hands each iMCU row's blocks to the entropy coder to gather
// its statistics; a capture wants none, and unquantised values would be out
// of the coder's range.
boolean skipEntropy(j_compress_ptr, JBLOCKROW*) { return TRUE; }

}  // namespace

PixelKey pixelKeyOf(const CompressionSettings& settings) {
  // Smoothing by region clamps the weight as TrialRows does.
  const uint8_t smoothing =
      settings.smoothRegion != Both && settings.smoothing > 100 ? 100 : settings.smoothing;
  return PixelKey{uint8_t(settings.betterImage ? 1 : 0), settings.smoothRegion, smoothing};
}

void KeptTransform::capture(const SizingSource& source, const CompressionSettings& settings,
                            const volatile LONG* abandoned) {
  TrialRows rows(source, settings);
  TrialOutput header;
  header.abandoned = abandoned;
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  installTrialDestination(compressor.get(), &header);
  coefficients_.lendTo(compressor.get());
  // Optimised codes put the coefficient controller in whole-image mode: every
  // block lands in the transform's arrays during jpeg_write_scanlines, and
  // the DCT of every component is done in that first pass (jccoefct.c).
  CompressionSettings whole = settings;
  whole.optimizeHuffman = 1;
  whole.progressive = 0;
  startWholeImageCompression(compressor.get(), source.shape, whole, MetadataToWrite());
  // The trials divide by the islow DCT's scale; another method's would differ.
  if (compressor->dct_method != JDCT_ISLOW) throw errGeneric;
  compressor->fdct->forward_DCT = keepForwardDct;
  compressor->entropy->encode_mcu = skipEntropy;
  while (compressor->next_scanline < compressor->image_height) {
    if (*abandoned) throw errUserCanceled;
    JSAMPROW row = const_cast<JSAMPROW>(rows.row(compressor->next_scanline));
    jpeg_write_scanlines(compressor.get(), &row, 1);
  }
  keepLayout(compressor.get());
  // No jpeg_finish_compress: the output passes would code the unquantised
  // values. The owner destroys the object; the arrays stay in the store.
}

void KeptTransform::keepLayout(j_compress_ptr cinfo) {
  if (coefficients_.arrayCount() != cinfo->num_components) throw errGeneric;
  components_ = cinfo->num_components;
  for (int i = 0; i < components_; i++) {
    const jpeg_component_info& info = cinfo->comp_info[i];
    layout_[i] = {info.width_in_blocks, info.height_in_blocks, info.h_samp_factor,
                  info.v_samp_factor};
  }
}
