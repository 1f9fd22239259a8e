// Compresses pixels with plain libjpeg, the way an application without the
// module would, with the module's six settings mapped onto the library's
// parameters: the independent side of the tests and the benchmark.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "engine/CompressionSettings.h"

struct PlainImage {
  const uint8_t* pixels;
  uint32_t width;
  uint32_t height;
  int32_t rowBytes;
  int components;  // 1: gray rows of width bytes; 3: RGB rows
};

// The whole stream in memory; empty when the library reports an error. Region
// smoothing is not the library's: smoothRegion other than Both only sets the
// smoothing factor to 0.
std::vector<uint8_t> encodeJpeg(const PlainImage& image, const CompressionSettings& settings);
// The same into an open stdio file; false on a library error.
bool encodeJpegToFile(const PlainImage& image, const CompressionSettings& settings, FILE* file);
