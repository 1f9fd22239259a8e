// The photograph every benchmark works on: decoded once with plain libjpeg into
// the host's layout (RGB rows, 3 bytes per pixel), with a soft elliptical
// mask standing in for a document's first alpha channel.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct BenchImage {
  std::string path;  // the JPEG file it came from
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t rowBytes = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> mask;  // width bytes per row

  uint8_t* pixelData() { return pixels.data(); }
  uint8_t* maskData() { return mask.data(); }
};

// False (with a message on stderr) when the file cannot be decoded.
bool loadBenchImage(const char* path, BenchImage* image);
// Repeats the photograph's rows from its top below its bottom until it has at
// least that many pixels (the mask made again for the new size); true when
// rows were added.
bool extendToMegapixels(BenchImage* image, double megapixels);
