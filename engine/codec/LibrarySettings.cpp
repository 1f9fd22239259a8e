#include "engine/codec/LibrarySettings.h"

void applySettings(jpeg_compress_struct* cinfo, const CompressionSettings& settings,
                   SettingsUse use) {
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, settings.quality, TRUE);
  cinfo->smoothing_factor = settings.smoothRegion == Both ? settings.smoothing : 0;
  if (settings.betterImage) {
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  if (use == SettingsUse::pixelsOnly) {
    cinfo->optimize_coding = FALSE;
    return;
  }
  cinfo->optimize_coding = settings.optimizeHuffman ? TRUE : FALSE;
  if (settings.progressive) jpeg_simple_progression(cinfo);
}
