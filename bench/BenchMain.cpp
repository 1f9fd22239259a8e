// The benchmark program: every ratio of the module against plain libjpeg,
// measured side by side in one run on one real photograph.
//   kestrel_bench.exe PHOTO.jpg [LARGE_PHOTO.jpg TARGET_K]
// "Find" searches the large photograph, when given, for TARGET_K.
#include <stdio.h>
#include <stdlib.h>

#include "bench/BenchImage.h"
#include "bench/BenchMeasures.h"

namespace {

constexpr double leastMegapixels = 8.0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    fprintf(stderr, "usage: kestrel_bench PHOTO.jpg [LARGE_PHOTO.jpg TARGET_K]\n");
    return 2;
  }
  BenchImage image;
  if (!loadBenchImage(argv[1], &image)) return 1;
  const double megapixels = double(image.width) * image.height / 1e6;
  printf("photograph %s: %u x %u, %.1f megapixels%s\n", argv[1], image.width, image.height,
         megapixels,
         megapixels < leastMegapixels ? " (SMALLER THAN THE 8 MEGAPIXELS ASKED FOR)" : "");
  printf("speed ratios are plain time / our time (goal >= 0.95); best of several turns\n\n");

  benchCompression(image);
  printf("\n");
  benchRegionSmoothing(image);
  printf("\n");
  benchSaveMemory(image);
  printf("\n");
  benchReadStart(image);
  if (argc == 4) {
    printf("\n");
    image = BenchImage();
    return benchTargetSearchOn(argv[2], uint32_t(strtoul(argv[3], nullptr, 10))) ? 0 : 1;
  }
  return 0;
}
