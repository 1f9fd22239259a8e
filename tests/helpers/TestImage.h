// Images that tests build for the compression job: interleaved R, G, B rows
// with a few padding bytes at each row's end (as a host's rows may have), and
// an optional one-byte-per-pixel mask.
#pragma once

#include <stdint.h>

#include <vector>

struct TestImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t rowBytes = 0;
  std::vector<uint8_t> pixels;
  int32_t maskRowBytes = 0;
  std::vector<uint8_t> mask;  // empty: no alpha channel

  uint8_t* pixel(uint32_t x, uint32_t y) { return pixels.data() + y * rowBytes + x * 3; }
  uint8_t* maskRow(uint32_t y) { return mask.data() + y * maskRowBytes; }
  uint8_t* maskData() { return mask.empty() ? nullptr : mask.data(); }
};

// Smooth colour gradients with deterministic noise, like a small photograph.
TestImage colourImage(uint32_t width, uint32_t height, uint32_t seed = 1);
// The same with red, green and blue equal in every pixel.
TestImage grayImage(uint32_t width, uint32_t height, uint32_t seed = 1);
// Adds a mask of one value everywhere, or one that rises from 0 at the left
// edge to 255 at the right.
void addMask(TestImage& image, uint8_t value);
void addMaskRamp(TestImage& image);
