/*
 * Codes an image straight into a file handle, pulling one row at a time from the supplier and
 * passing it on at once, so no whole-image buffer is held here.
 */
#include "engine/BandedWrite.h"

#include "engine/CodecErrors.h"
#include "engine/FileDestination.h"
#include "engine/LibrarySettings.h"

// Optimised Huffman codes and progressive scans need the whole image's coefficients first, and any
// smoothRegion but Both needs smoothed pixels, which writeInBands never makes.
bool canWriteInBands(const CompressionSettings& settings) {
  return !settings.optimizeHuffman && !settings.progressive && settings.smoothRegion == Both;
}

void writeInBands(const CompressionSettings& settings, const MetadataToWrite& metadata,
                  uint32_t width, uint32_t height, int components, HANDLE file, RowSupplier& rows) {
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  installFileDestination(compressor.get(), file);
  compressor->image_width = width;
  compressor->image_height = height;
  compressor->input_components = components;
  compressor->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  applySettings(compressor.get(), settings, SettingsUse::wholeFile);
  jpeg_start_compress(compressor.get(), TRUE);
  writeMetadataMarkers(compressor.get(), metadata);
  while (compressor->next_scanline < compressor->image_height) {
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(rows.nextRow());
    jpeg_write_scanlines(compressor.get(), &row, 1);
  }
  jpeg_finish_compress(compressor.get());
}
