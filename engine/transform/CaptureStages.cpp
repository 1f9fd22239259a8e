#include "engine/transform/CaptureStages.h"

#include <string.h>

#include "engine/codec/CodecInternals.h"
#include "support/ErrorCodes.h"

namespace {

// In place of the library's forward_DCT, whose contract (jpegint.h) is: the
// num_blocks blocks of samples from sample_data[start_row..] at start_col go
// into coef_blocks[0..num_blocks). It converts and transforms as the library
// does (jcdctmgr.c's convsamp, then its islow DCT) but keeps the result
// unquantised: in whole-image mode coef_blocks are rows of the arrays that
// the memory manager's virtual arrays hold.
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

void keepUnquantisedDct(j_compress_ptr cinfo) {
  if (cinfo->dct_method != JDCT_ISLOW) throw errGeneric;
  cinfo->fdct->forward_DCT = keepForwardDct;
  cinfo->entropy->encode_mcu = skipEntropy;
}

void feedCaptureRows(j_compress_ptr cinfo, TrialRows& rows, uint32_t firstSourceRow,
                     const volatile LONG* abandoned, const volatile LONG* stopped) {
  while (cinfo->next_scanline < cinfo->image_height) {
    if (*abandoned || (stopped && *stopped)) throw errUserCanceled;
    JSAMPROW row = const_cast<JSAMPROW>(rows.row(firstSourceRow + cinfo->next_scanline));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
}
