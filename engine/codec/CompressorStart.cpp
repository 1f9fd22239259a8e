#include "engine/codec/CompressorStart.h"

#include "engine/codec/LibrarySettings.h"

void describeCompression(j_compress_ptr cinfo, const ImageShape& shape,
                         const CompressionSettings& settings, const PrintDensity& density) {
  cinfo->image_width = shape.width;
  cinfo->image_height = shape.height;
  cinfo->input_components = shape.gray ? 1 : 3;
  cinfo->in_color_space = shape.gray ? JCS_GRAYSCALE : JCS_RGB;
  applySettings(cinfo, settings, SettingsUse::wholeFile);
  // After jpeg_set_defaults, which resets them; the JFIF marker is the same
  // length whatever it says, so a count without metadata counts it right.
  cinfo->density_unit = density.unit;
  cinfo->X_density = density.x;
  cinfo->Y_density = density.y;
}

void startWholeImageCompression(j_compress_ptr cinfo, const ImageShape& shape,
                                const CompressionSettings& settings,
                                const MetadataToWrite& metadata) {
  describeCompression(cinfo, shape, settings, metadata.density);
  // TRUE: a complete interchange stream, with every table.
  jpeg_start_compress(cinfo, TRUE);
  writeMetadataMarkers(cinfo, metadata);
}

void startCoefficientCompression(j_compress_ptr cinfo, const ImageShape& shape,
                                 const CompressionSettings& settings,
                                 const MetadataToWrite& metadata, jvirt_barray_ptr* arrays,
                                 bool tablesGiven, const jpeg_scan_info* script, int scanCount) {
  describeCompression(cinfo, shape, settings, metadata.density);
  if (script && settings.progressive) {
    cinfo->scan_info = script;
    cinfo->num_scans = scanCount;
  }
  // Optimised codes only add the gather pass and change no marker but the
  // tables' contents, which the caller's own are.
  if (tablesGiven) cinfo->optimize_coding = FALSE;
  // Like jpeg_start_compress(TRUE), it marks every table to be written; the
  // colour space and sampling jpeg_set_defaults chose from in_color_space
  // stay, and with them the same frame header.
  jpeg_write_coefficients(cinfo, arrays);
  writeMetadataMarkers(cinfo, metadata);
}
