/*
 * Turns a JPEG file into packed three-byte pixels and a one-byte mask computed from the size
 * alone. Extending needs an image that is already loaded; it copies rows first, then sets the new
 * height, and makes the mask last because the ellipse depends on that height.
 */
#include "bench/BenchImage.h"

#include <stdio.h>

#include <algorithm>

#include "helpers/JpegDecode.h"

namespace {

// 255 inside an ellipse, falling off to 0 across its rim: a foreground with a
// soft edge, as a selection saved as a channel would be.
void makeMask(BenchImage* image) {
  image->mask.resize(size_t(image->width) * image->height);
  const double cx = image->width / 2.0, cy = image->height / 2.0;
  for (uint32_t y = 0; y < image->height; y++) {
    for (uint32_t x = 0; x < image->width; x++) {
      const double dx = (x - cx) / cx, dy = (y - cy) / cy;
      const double r = dx * dx + dy * dy;
      // r is a squared distance, so the rim runs from about 0.71 to 0.89 of the way to the edge; r
      // = 0.65 gives 255 * 0.15 / 0.3, about 127.
      const double value = r < 0.5 ? 255 : r > 0.8 ? 0 : 255 * (0.8 - r) / 0.3;
      image->mask[size_t(y) * image->width + x] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace

bool loadBenchImage(const char* path, BenchImage* image) {
  DecodedJpeg decoded;
  if (!decodeJpegFile(path, &decoded)) {
    fprintf(stderr, "cannot decode %s: %s\n", path, decoded.error.c_str());
    return false;
  }
  // Both failures return before image is touched, so it keeps its earlier contents.
  if (decoded.pixelBytes != 3 && decoded.pixelBytes != 1) {
    fprintf(stderr, "%s is neither gray nor colour\n", path);
    return false;
  }
  image->path = path;
  image->width = decoded.width;
  image->height = decoded.height;
  image->rowBytes = int32_t(decoded.width * 3);
  image->pixels.resize(size_t(image->rowBytes) * decoded.height);
  // A gray photograph is expanded to triplets, as the host hands it over.
  const size_t count = size_t(decoded.width) * decoded.height;
  for (size_t i = 0; i < count; i++) {
    for (int c = 0; c < 3; c++) {
      image->pixels[i * 3 + c] =
          decoded.pixels[i * decoded.pixelBytes + (decoded.pixelBytes == 3 ? c : 0)];
    }
  }
  makeMask(image);
  return true;
}

bool extendToMegapixels(BenchImage* image, double megapixels) {
  if (image->width == 0 || image->height == 0) return false;
  const double wanted = megapixels * 1e6;
  const uint32_t originalHeight = image->height;
  uint32_t height = originalHeight;
  while (double(image->width) * height < wanted) height++;
  if (height == originalHeight) return false;
  const size_t rowBytes = size_t(image->rowBytes);
  image->pixels.resize(rowBytes * height);
  for (uint32_t y = originalHeight; y < height; y++) {
    // Source rows wrap around: with 100 original rows, row 100 copies row 0 and row 250 copies row
    // 50. The pointer is taken after the resize, which may move the pixels.
    const uint8_t* from = image->pixels.data() + rowBytes * ((y - originalHeight) % originalHeight);
    std::copy(from, from + rowBytes, image->pixels.data() + rowBytes * y);
  }
  image->height = height;
  makeMask(image);
  return true;
}
