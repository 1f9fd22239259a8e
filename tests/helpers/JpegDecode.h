// Decodes a JPEG stream with plain libjpeg, independently of the module, so
// that tests can check what the module wrote: the frame's components, sampling
// and progression, and the pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct DecodedJpeg {
  uint32_t width = 0;
  uint32_t height = 0;
  int components = 0;          // in the file: 1 gray, 3 YCbCr or RGB, 4 CMYK
  std::vector<int> hSampling;  // per component
  std::vector<int> vSampling;
  bool progressive = false;
  bool arithmetic = false;
  int colorSpace = 0;  // the file's J_COLOR_SPACE
  // width × height × pixelBytes: gray for one component, RGB for three, CMYK
  // for four, rows without padding.
  int pixelBytes = 0;
  std::vector<uint8_t> pixels;
  std::string error;  // the library's message when the decode failed
};

// Both answer false (and fill error) when the stream cannot be decoded.
bool decodeJpeg(const uint8_t* data, size_t size, DecodedJpeg* out);
bool decodeJpegFile(const char* path, DecodedJpeg* out);

// The first quantisation table segment of a JPEG stream (its bytes after the
// length), or empty: two files of the standard tables have the same one
// exactly when their qualities agree.
std::vector<uint8_t> firstQuantTable(const std::vector<uint8_t>& file);

// The bytes of a whole file; empty when it cannot be read.
std::vector<uint8_t> readWholeFile(const char* path);
