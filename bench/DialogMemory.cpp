// What a dialog run holds beyond the host's buffers (the pixels and the
// mask): the library's own memory, counted block by block through its memory
// layer, the coefficients the job keeps between runs and the completed run's
// kept stream (the panes' own memory is measured with the panes). From that,
// a model of the
// dialog's memory, and the largest image for which the dialog can still open
// in this 32-bit process, placed into the free address space measured at the
// program's start.
#include <stdio.h>

#include <vector>

#include "bench/AddressSpace.h"
#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "bench/BenchView.h"
#include "engine/job/CompressionJob.h"
#include "helpers/JpegMemoryCounter.h"
#include "support/ErrorCodes.h"

namespace {

constexpr double megabyte = 1024.0 * 1024.0;
constexpr uint32_t largestSide = 32767;  // the largest document the module saves

// The most the two panes hold: both reduced to 50 %, three bytes a pixel, and
// the tile cache.
size_t panesBytes(uint64_t width, uint64_t height) {
  return size_t(2 * 3 * ((width + 1) / 2) * ((height + 1) / 2) + 2 * 1024 * 1024);
}

struct RunMemory {
  size_t library = 0;       // the counted layer's peak during the run
  size_t coefficients = 0;  // kept by the job between runs
  size_t kept = 0;          // the completed run's stream, kept for "OK"
};

RunMemory dialogRunMemory(BenchImage& image, const CompressionSettings& settings) {
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, image.maskData(),
                     int32_t(image.width));
  applySettings(job, settings);
  job.setMode(RunDialog);
  BenchView view;
  job.view = &view;
  const size_t before = jpegMemoryUse().bytes;
  resetJpegPeak();
  if (!view.runToEnd(job, [] {})) benchFailure("the dialog run");
  RunMemory memory;
  memory.library = jpegMemoryUse().peakBytes - before;
  memory.coefficients = job.coefficientStore.bytes();
  memory.kept = job.completedStream() ? job.completedStream()->size() : 0;
  job.view = nullptr;
  return memory;
}

// The whole-image coefficients the library asks for: one array per
// component, its blocks padded to whole MCUs, and a row pointer per block row.
size_t coefficientBytes(uint64_t width, uint64_t height, bool fullResolutionColour,
                        std::vector<size_t>* arrays) {
  const int lumaSampling = fullResolutionColour ? 1 : 2;
  const uint64_t mcuWidth = 8 * lumaSampling, mcuHeight = 8 * lumaSampling;
  const uint64_t mcusAcross = (width + mcuWidth - 1) / mcuWidth;
  const uint64_t mcusDown = (height + mcuHeight - 1) / mcuHeight;
  size_t total = 0;
  for (int component = 0; component < 3; component++) {
    const uint64_t sampling = component == 0 ? lumaSampling : 1;
    const uint64_t blocksAcross = mcusAcross * sampling, blocksDown = mcusDown * sampling;
    const size_t bytes = size_t(blocksAcross * blocksDown * 128 + blocksDown * sizeof(void*));
    if (arrays) arrays->push_back(bytes);
    total += bytes;
  }
  return total;
}

// Every block the dialog holds at once for a w × h document with a mask:
// the host's pixels and mask, the panes at 50 %, the kept coefficients and the
// library's own memory (measured on the photograph, growing with the width).
std::vector<size_t> dialogBlocks(uint64_t width, uint64_t height, bool fullResolutionColour,
                                 bool grayPlane, double libraryPerColumn) {
  std::vector<size_t> blocks = {size_t(3 * width * height), size_t(width * height),
                                panesBytes(width, height), size_t(libraryPerColumn * width)};
  if (grayPlane) blocks.push_back(size_t(width * height));
  coefficientBytes(width, height, fullResolutionColour, &blocks);
  return blocks;
}

// The largest image of the given shape whose blocks all fit.
void largestImage(double aspect, bool fullResolutionColour, bool grayPlane, double libraryPerColumn,
                  const std::vector<size_t>& free, uint32_t* width, uint32_t* height) {
  uint32_t low = 0, high = largestSide;  // the longer side
  while (low < high) {
    const uint32_t side = low + (high - low + 1) / 2;
    const uint32_t w = aspect >= 1 ? side : uint32_t(side * aspect);
    const uint32_t h = aspect >= 1 ? uint32_t(side / aspect) : side;
    if (blocksFit(dialogBlocks(w, h, fullResolutionColour, grayPlane, libraryPerColumn), free)) {
      low = side;
    } else {
      high = side - 1;
    }
  }
  *width = aspect >= 1 ? low : uint32_t(low * aspect);
  *height = aspect >= 1 ? uint32_t(low / aspect) : low;
}

}  // namespace

void benchDialogMemory(BenchImage& image, const std::vector<size_t>& freeBlocks) {
  const NamedSettings cases[] = {
      {"q50 s10 huffman (defaults)", CompressionSettings()},
      {"q50 s10 progressive", settingsWith(50, 10, 0, 1, 1)},
      {"q50 s10 better image", settingsWith(50, 10, 1, 1, 0)},
      {"q50 s10 plain huffman", settingsWith(50, 10, 0, 0, 0)},
  };
  const double pixels = double(image.width) * image.height;
  double libraryPerColumn = 0;
  for (const NamedSettings& c : cases) {
    const RunMemory run = dialogRunMemory(image, c.settings);
    const size_t total = run.library + run.coefficients + run.kept;
    printf(
        "%-10s %-28s library %5.1f MB + coefficients %5.1f MB + kept file %4.1f MB = %6.1f MB, "
        "%4.1f bytes/pixel\n",
        "Memory", c.name, run.library / megabyte, run.coefficients / megabyte, run.kept / megabyte,
        total / megabyte, total / pixels);
    const size_t beyond = run.library + run.kept;
    printf("%-39s beyond the coefficients, the panes aside: %5.1f MB  %s\n", "", beyond / megabyte,
           beyond <= size_t(32 * megabyte) ? "ok" : "ABOVE GOAL 32 MB");
    if (c.settings.optimizeHuffman && !c.settings.progressive && !c.settings.betterImage) {
      libraryPerColumn = double(run.library) / image.width;
      const size_t modelled = coefficientBytes(image.width, image.height, false, nullptr);
      if (modelled != run.coefficients) {
        printf("  MODEL MISMATCH: coefficients modelled as %u bytes, held %u\n", unsigned(modelled),
               unsigned(run.coefficients));
      }
    }
  }
  printf(
      "           (the whole dialog adds the panes, at most %.1f MB at 50 %%, and the\n"
      "            host's pixels and mask, %.1f MB)\n",
      panesBytes(image.width, image.height) / megabyte, 4 * pixels / megabyte);

  size_t freeTotal = 0;
  for (size_t size : freeBlocks) freeTotal += size;
  printf(
      "\n%-10s free at the start: largest block %.0f MB, %u blocks of 1 MB or more, "
      "%.0f MB in all\n",
      "Address", freeBlocks.empty() ? 0.0 : freeBlocks[0] / megabyte, unsigned(freeBlocks.size()),
      freeTotal / megabyte);
  printf(
      "           (assumed: the host leaves the dialog what this 32-bit bench program, not\n"
      "            large-address aware and so with 2 GB of user space, has free at its\n"
      "            start; a real host uses part of it for itself)\n");
  printf(
      "%-10s dialog = 3wh pixels + wh mask + 2 x 3(w/2)(h/2) panes + coefficients\n"
      "           (2 x 1.5 wh, or 2 x 3 wh with better image) + library (%.0f bytes per\n"
      "           column), each one block; a gray document adds wh while it is fetched\n",
      "Model", libraryPerColumn);
  struct Shape {
    const char* name;
    double aspect;
    bool fullResolutionColour;
    bool grayPlane;
  };
  const double photoAspect = double(image.width) / image.height;
  const Shape shapes[] = {
      {"photo's shape, defaults", photoAspect, false, false},
      {"photo's shape, better image", photoAspect, true, false},
      {"photo's shape, gray plane", photoAspect, false, true},
      {"square, defaults", 1.0, false, false},
  };
  for (const Shape& shape : shapes) {
    uint32_t width = 0, height = 0;
    largestImage(shape.aspect, shape.fullResolutionColour, shape.grayPlane, libraryPerColumn,
                 freeBlocks, &width, &height);
    printf("%-10s %-28s largest image the dialog can open: %5u x %5u = %5.1f megapixels\n",
           "Largest", shape.name, width, height, double(width) * height / 1e6);
  }
}
