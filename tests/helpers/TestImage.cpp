/*
 * Builds repeatable RGB images and masks in memory. Each image starts as a block of 0xEE, and the
 * colour pass overwrites only the pixels, so the padding at the row ends keeps that value. The
 * gray image is a colour image with its red channel copied over the other two.
 */
#include "helpers/TestImage.h"

namespace {

constexpr int32_t rowPadding = 5;

// A small linear congruential generator: the same image on every run.
uint8_t noise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  // The top byte is taken because the low bits of such a generator repeat after short periods.
  return static_cast<uint8_t>(state >> 24);
}

TestImage blankImage(uint32_t width, uint32_t height) {
  TestImage image;
  image.width = width;
  image.height = height;
  image.rowBytes = static_cast<int32_t>(width * 3) + rowPadding;
  image.pixels.assign(size_t(image.rowBytes) * height, 0xEE);
  return image;
}

}  // namespace

TestImage colourImage(uint32_t width, uint32_t height, uint32_t seed) {
  TestImage image = blankImage(width, height);
  uint32_t state = seed;
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      uint8_t* p = image.pixel(x, y);
      // The gradient reaches at most 127 and the noise 63, so the sum of 190 fits a byte. The
      // order of the noise calls fixes the image.
      p[0] = static_cast<uint8_t>((x * 255) / (width ? width : 1) / 2 + noise(state) / 4);
      p[1] = static_cast<uint8_t>((y * 255) / (height ? height : 1) / 2 + noise(state) / 4);
      p[2] = static_cast<uint8_t>(((x + y) * 4) % 128 + noise(state) / 8);
    }
  }
  return image;
}

TestImage grayImage(uint32_t width, uint32_t height, uint32_t seed) {
  TestImage image = colourImage(width, height, seed);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      uint8_t* p = image.pixel(x, y);
      p[1] = p[0];
      p[2] = p[0];
    }
  }
  return image;
}

void addMask(TestImage& image, uint8_t value) {
  image.maskRowBytes = static_cast<int32_t>(image.width) + rowPadding;
  image.mask.assign(size_t(image.maskRowBytes) * image.height, value);
}

void addMaskRamp(TestImage& image) {
  addMask(image, 0);
  for (uint32_t y = 0; y < image.height; y++) {
    for (uint32_t x = 0; x < image.width; x++) {
      // At width 8, x = 3 gives 765 / 7 = 109 and x = 7 gives 255; a single column gets 0.
      image.maskRow(y)[x] =
          static_cast<uint8_t>((x * 255) / (image.width > 1 ? image.width - 1 : 1));
    }
  }
}
