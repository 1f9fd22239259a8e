/*
 * Readies a compressor for a whole file: image shape and settings first, then the start, then the
 * metadata, leaving it waiting for its first scanline.
 */
#include "engine/CompressorStart.h"

#include "engine/LibrarySettings.h"

void startWholeImageCompression(j_compress_ptr cinfo, const ImageShape& shape,
                                const CompressionSettings& settings,
                                const MetadataToWrite& metadata) {
  cinfo->image_width = shape.width;
  cinfo->image_height = shape.height;
  cinfo->input_components = shape.gray ? 1 : 3;
  cinfo->in_color_space = shape.gray ? JCS_GRAYSCALE : JCS_RGB;
  applySettings(cinfo, settings, SettingsUse::wholeFile);
  // TRUE: a complete interchange stream, with every table.
  jpeg_start_compress(cinfo, TRUE);
  // The library takes extra markers only after the start and before the first scanline.
  writeMetadataMarkers(cinfo, metadata);
}
