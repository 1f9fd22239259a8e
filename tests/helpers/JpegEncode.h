// Compresses pixels with plain libjpeg, the way an application without the
// module would, with the library's own parameters as the caller spells them
// out: the independent side of the tests and the benchmark, which state for
// each of the module's settings what it means to the library.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <vector>

struct PlainImage {
  const uint8_t* pixels;
  uint32_t width;
  uint32_t height;
  int32_t rowBytes;
  int components;  // 1: gray rows of width bytes; 3: RGB rows
};

// The parameters a caller sets after jpeg_set_defaults; the rest stay as it
// leaves them.
struct LibraryParameters {
  int quality;                 // jpeg_set_quality(quality, TRUE): baseline tables
  int smoothingFactor;         // smoothing_factor
  bool fullResolutionFirst;    // the first component sampled 1 × 1, not 2 × 2
  bool simpleProgression;      // jpeg_simple_progression
  bool optimizeCoding;         // optimize_coding
  bool twoByOneFirst = false;  // the first component sampled 2 × 1 (4:2:2), not 2 × 2
};

// The whole stream in memory; empty when the library reports an error.
std::vector<uint8_t> encodeJpeg(const PlainImage& image, const LibraryParameters& parameters);
// The same into an open stdio file; false on a library error.
bool encodeJpegToFile(const PlainImage& image, const LibraryParameters& parameters, FILE* file);
// The same with quantisation tables of the caller's (natural order, 64
// values each) in place of the quality's: plain rounding by given tables.
std::vector<uint8_t> encodeJpegWithTables(const PlainImage& image,
                                          const LibraryParameters& parameters, const uint16_t* luma,
                                          const uint16_t* chroma);
