#include "engine/transform/CapturedTransform.h"

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CompressorStart.h"
#include "engine/settings/SettingsTable.h"
#include "engine/transform/CaptureBands.h"
#include "engine/transform/CaptureStages.h"
#include "engine/transform/TrialDestination.h"
#include "engine/transform/TrialRows.h"
#include "support/ErrorCodes.h"

PixelKey pixelKeyOf(const CompressionSettings& settings) {
  // Smoothing by region clamps the weight as TrialRows does.
  const uint8_t smoothing =
      settings.smoothRegion != Both ? smoothingWeight(settings) : settings.smoothing;
  return PixelKey{uint8_t(colourSampling(settings)), settings.smoothRegion, smoothing};
}

void CapturedTransform::capture(const SizingSource& source, const CompressionSettings& settings,
                                const volatile LONG* abandoned, unsigned bands) {
  // Before the library allocates the whole image's arrays: a set of trials
  // abandoned as it starts (a setting changed as a run completed) ends at
  // once, and the run that follows waits for none of them.
  if (*abandoned) throw errUserCanceled;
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
  keepUnquantisedDct(compressor.get());
  // The started compression has requested the whole image's arrays; bands
  // fill them with compressions of their own and this one only lends them.
  bands_ = captureBandCount(compressor->total_iMCU_rows, bands);
  if (bands_ > 1) {
    captureInBands(source, whole, compressor.get(), coefficients_, bands_, abandoned);
  } else {
    feedCaptureRows(compressor.get(), rows, 0, abandoned, nullptr);
  }
  keepLayout(compressor.get());
  // No jpeg_finish_compress: the output passes would code the unquantised
  // values. The owner destroys the object; the arrays stay in the store.
}

void CapturedTransform::checkLayoutOf(j_compress_ptr cinfo) const {
  if (cinfo->num_components != components_) throw errGeneric;
  for (int i = 0; i < components_; i++) {
    const jpeg_component_info& info = cinfo->comp_info[i];
    const TransformComponent& kept = layout_[i];
    if (info.width_in_blocks != kept.widthInBlocks ||
        info.height_in_blocks != kept.heightInBlocks || info.h_samp_factor != kept.hSampling ||
        info.v_samp_factor != kept.vSampling)
      throw errGeneric;
  }
}

void CapturedTransform::keepLayout(j_compress_ptr cinfo) {
  if (coefficients_.arrayCount() != cinfo->num_components) throw errGeneric;
  components_ = cinfo->num_components;
  for (int i = 0; i < components_; i++) {
    const jpeg_component_info& info = cinfo->comp_info[i];
    layout_[i] = {info.width_in_blocks, info.height_in_blocks, info.h_samp_factor,
                  info.v_samp_factor};
  }
}

bool CapturedTransform::rowChunk(JDIMENSION index, JDIMENSION rowsAChunk,
                                 BlockRowChunk* chunk) const {
  for (int i = 0; i < components_; i++) {
    const JDIMENSION height = layout_[i].heightInBlocks;
    const JDIMENSION chunks = (height + rowsAChunk - 1) / rowsAChunk;
    if (index < chunks) {
      const JDIMENSION first = index * rowsAChunk;
      *chunk = {i, first, first + rowsAChunk < height ? first + rowsAChunk : height};
      return true;
    }
    index -= chunks;
  }
  return false;
}
