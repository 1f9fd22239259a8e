// The benchmark program: every ratio of the module against plain libjpeg,
// measured side by side in one run on real photographs.
//   kestrel_bench.exe PHOTO.jpg [LARGE.jpg] [--dialog-only] [--target K]
//                     [--magick-seconds S] [--sizing-only] [--input-only]
// The dialog's estimate is measured on LARGE (PHOTO when none is given),
// its rows repeated up to 18 megapixels when it is smaller; with --target,
// the sizing engine and "Find" then search LARGE (as extended) for K
// kilobytes, beside ImageMagick's S seconds for the same search. With
// --sizing-only it measures only the sizing engine's curve and costs on LARGE,
// with --input-only only the dialog under X input on LARGE (as extended),
// which the caller gives on request (bench/DialogInputProbe.cpp).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench/AddressSpace.h"
#include "bench/BenchImage.h"
#include "bench/BenchMeasures.h"
#include "engine/threads/HelperPool.h"

namespace {

constexpr double leastMegapixels = 8.0;
constexpr double leastDialogMegapixels = 18.0;

void describe(const char* what, const BenchImage& image, double least) {
  const double megapixels = double(image.width) * image.height / 1e6;
  printf("%s %s: %u x %u, %.1f megapixels%s\n", what, image.path.c_str(), image.width, image.height,
         megapixels, megapixels < least ? " (SMALLER THAN ASKED FOR)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  // As every call into the module does: helpers on parked threads.
  const HelperPoolScope helperPool;
  bool dialogOnly = false;
  bool sizingOnly = false;
  bool smallerOnly = false;
  bool inputOnly = false;
  uint32_t targetKilobytes = 0;
  double magickSeconds = 0;
  const char* paths[2] = {nullptr, nullptr};
  int pathCount = 0;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--dialog-only") == 0) {
      dialogOnly = true;
    } else if (strcmp(argv[i], "--sizing-only") == 0) {
      sizingOnly = true;
    } else if (strcmp(argv[i], "--input-only") == 0) {
      inputOnly = true;
    } else if (strcmp(argv[i], "--smaller-only") == 0) {
      smallerOnly = true;
    } else if (strcmp(argv[i], "--target") == 0 && i + 1 < argc) {
      targetKilobytes = uint32_t(strtoul(argv[++i], nullptr, 10));
    } else if (strcmp(argv[i], "--magick-seconds") == 0 && i + 1 < argc) {
      magickSeconds = strtod(argv[++i], nullptr);
    } else if (pathCount < 2) {
      paths[pathCount++] = argv[i];
    } else {
      pathCount = 3;
    }
  }
  if (pathCount < 1 || pathCount > 2) {
    fprintf(stderr, "usage: kestrel_bench PHOTO.jpg [LARGE.jpg] [--dialog-only] [--target K]\n");
    return 2;
  }
  if (sizingOnly) return benchCurveAndCostsOn(paths[pathCount - 1]) ? 0 : 1;
  // Before anything is loaded: the room a host would leave the dialog.
  const std::vector<size_t> freeBlocks = freeBlockSizes();
  printf("speed ratios are plain time / our time; best of several turns\n\n");
  if (smallerOnly) {
    BenchImage image;
    if (!loadBenchImage(paths[0], &image)) return 1;
    describe("photograph", image, leastMegapixels);
    benchSmallerFile(image);
    image = BenchImage();
    BenchImage large;
    if (!loadBenchImage(paths[pathCount - 1], &large)) return 1;
    extendToMegapixels(&large, leastDialogMegapixels);
    describe("large photograph", large, leastDialogMegapixels);
    benchSmallerSave(large);
    return 0;
  }
  if (!dialogOnly && !inputOnly) {
    BenchImage image;
    if (!loadBenchImage(paths[0], &image)) return 1;
    describe("photograph", image, leastMegapixels);
    printf("\n");
    benchCompression(image);
    printf("\n");
    benchSmallerFile(image);
    printf("\n");
    benchRegionSmoothing(image);
    printf("\n");
    benchSaveMemory(image);
    printf("\n");
    benchReadStart(image);
    printf("\n");
    benchLossless(image);
    printf("\n");
    benchEstimateError(image, "photo");
    printf("\n");
  }

  BenchImage large;
  if (!loadBenchImage(paths[pathCount - 1], &large)) return 1;
  const uint32_t photoHeight = large.height;
  const bool extended = extendToMegapixels(&large, leastDialogMegapixels);
  describe("dialog photograph", large, leastDialogMegapixels);
  if (extended) {
    printf("  (its %u rows repeated from the top to %u rows to reach %.0f megapixels)\n",
           photoHeight, large.height, leastDialogMegapixels);
  }
  printf("\n");
  if (inputOnly) {
    benchDialogInput(large);
    return 0;
  }
  benchResize(large);
  printf("\n");
  benchDialogEstimate(large);
  printf("\n");
  benchPanes(large);
  printf("\n");
  benchDialogMemory(large, freeBlocks);
  if (targetKilobytes != 0) {
    printf("\n");
    large = BenchImage();
    if (!benchSizingOn(paths[pathCount - 1], targetKilobytes, magickSeconds, freeBlocks)) return 1;
    printf("\n");
    return benchTargetSearchOn(paths[pathCount - 1], targetKilobytes) ? 0 : 1;
  }
  return 0;
}
