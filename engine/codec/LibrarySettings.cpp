/*
 * Starts from the library's defaults and overrides them in turn: quantisation tables, smoothing,
 * luma sampling and, for a whole file only, the entropy coding.
 */
#include "engine/codec/LibrarySettings.h"

#include "engine/codec/TunedTables.h"

namespace {

// The smaller file's own tables in place of the standard ones scaled by the
// quality; force_baseline keeps every value within 8 bits, as
// jpeg_set_quality's TRUE does.
void setTunedTables(jpeg_compress_struct* cinfo, int quality) {
  uint16_t luma[DCTSIZE2], chroma[DCTSIZE2];
  tunedQuantTables(quality, luma, chroma);
  unsigned int lumaValues[DCTSIZE2], chromaValues[DCTSIZE2];
  for (int i = 0; i < DCTSIZE2; i++) lumaValues[i] = luma[i], chromaValues[i] = chroma[i];
  // A scale of 100 keeps each value as given: 16 becomes (16 * 100 + 50) / 100 = 16.
  jpeg_add_quant_table(cinfo, 0, lumaValues, 100, TRUE);
  jpeg_add_quant_table(cinfo, 1, chromaValues, 100, TRUE);
}

}  // namespace

void applySettings(jpeg_compress_struct* cinfo, const CompressionSettings& settings,
                   SettingsUse use) {
  // Must come first: it resets tables, sampling, smoothing and coding flags, so anything set
  // before it would be lost.
  jpeg_set_defaults(cinfo);
  if (settings.smallerFile) {
    setTunedTables(cinfo, settings.quality);
  } else {
    jpeg_set_quality(cinfo, settings.quality, TRUE);
  }
  cinfo->smoothing_factor = settings.smoothRegion == Both ? settings.smoothing : 0;
  if (settings.betterImage) {
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  } else if (settings.sampling422) {
    // The horizontal factor keeps its default, 2 for colour, so luma is 2x1 against chroma's 1x1:
    // chroma is halved across but keeps its full height.
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  if (use == SettingsUse::pixelsOnly) {
    cinfo->optimize_coding = FALSE;
    return;
  }
  cinfo->optimize_coding = settings.optimizeHuffman ? TRUE : FALSE;
  if (settings.progressive) jpeg_simple_progression(cinfo);
}
