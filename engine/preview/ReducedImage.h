// The image below actual size, for the panes' reduced levels: the compressed
// file decoded at a scale, and the source reduced the same way, so that the
// two compare fairly. Both take the same two steps: an average over d × d
// blocks (d = 1, 2, 4 or 8; for the file the library's own scaled decoding,
// which works on the blocks of the stream), then a smooth reduction, each
// output pixel the area-weighted mean of the pixels it covers, to the exact
// size asked for.
#pragma once

#include <stddef.h>
#include <stdint.h>

// RGB rows, three bytes a pixel, without gaps; owns its pixels.
class ReducedImage {
 public:
  ReducedImage() = default;
  ~ReducedImage() { clear(); }
  ReducedImage(const ReducedImage&) = delete;
  ReducedImage& operator=(const ReducedImage&) = delete;

  // Throws errNoMemory and then keeps what it held; the contents are
  // undefined until written.
  void allocate(uint32_t width, uint32_t height);
  void clear();
  // Takes the other's pixels; the other is left empty.
  void take(ReducedImage& other);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  uint8_t* row(uint32_t y) const { return bytes_ + size_t(y) * width_ * 3; }
  size_t bytes() const { return size_t(width_) * height_ * 3; }

 private:
  uint8_t* bytes_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

// The largest of 1, 2, 4 and 8 by which a width × height image can be divided
// (sides rounded up, as the library rounds them) and still be at least
// targetWidth × targetHeight.
uint32_t blockReduction(uint32_t width, uint32_t height, uint32_t targetWidth,
                        uint32_t targetHeight);

// Decodes a whole JPEG file in memory into `out` at targetWidth × targetHeight
// (each at most the image's side). Throws errGeneric for a stream the library
// refuses, errNoMemory, and errParameter for a target larger than the image.
void decodeReduced(const uint8_t* data, size_t size, uint32_t targetWidth, uint32_t targetHeight,
                   ReducedImage& out);

// Reduces RGB rows (rowBytes apart) of a width × height image the same way.
// Throws errNoMemory, and errParameter for a target larger than the image.
void reduceSource(const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t height,
                  uint32_t targetWidth, uint32_t targetHeight, ReducedImage& out);
