// The start of every whole-image compression: a save's, a measuring run's and
// a sizing trial's. Whatever a saved file carries before its first scan (the
// header, and any marker written after jpeg_start_compress) is written here,
// so that a trial counts exactly the bytes a save writes.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"

struct ImageShape {
  uint32_t width;
  uint32_t height;
  bool gray;  // one grayscale component; otherwise RGB input
};

// Describes the image to cinfo and applies the settings and the print
// density, no more: the parameters, tables and sampling of a save, for
// whoever needs them without a compression.
void describeCompression(j_compress_ptr cinfo, const ImageShape& shape,
                         const CompressionSettings& settings,
                         const PrintDensity& density = PrintDensity());

// Describes the image to cinfo, applies the settings, starts the compressor
// and writes the document's metadata markers. cinfo has been created and has
// its destination.
void startWholeImageCompression(j_compress_ptr cinfo, const ImageShape& shape,
                                const CompressionSettings& settings,
                                const MetadataToWrite& metadata);

// The same start for a compression of given coefficients: the parameters,
// and so the header, of a save with these settings, then
// jpeg_write_coefficients with `arrays` (one per component, accessed only
// from jpeg_finish_compress on) and the metadata markers. With
// `tablesGiven` the library does not optimise the Huffman codes itself: the
// caller sets the optimal tables before jpeg_finish_compress. A `script` of
// `scanCount` scans, which outlives the compression, replaces a progressive
// save's own.
void startCoefficientCompression(j_compress_ptr cinfo, const ImageShape& shape,
                                 const CompressionSettings& settings,
                                 const MetadataToWrite& metadata, jvirt_barray_ptr* arrays,
                                 bool tablesGiven, const jpeg_scan_info* script = nullptr,
                                 int scanCount = 0);
