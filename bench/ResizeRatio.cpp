// The host's shrink before a save (--long-edge 2560) on the dialog's 18
// megapixel photograph, on one thread, against one plain libjpeg compression
// of the whole photograph at quality 75: the shrink should cost a fraction of
// the save it spares the time of, and well under a second.
#include <stdio.h>
#include <string.h>

#include <string>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchTiming.h"
#include "host/ImageResize.h"

namespace {

constexpr int turns = 5;
constexpr double secondsGoal = 1.0;

}  // namespace

void benchResize(const BenchImage& image) {
  Document source;
  std::string error;
  if (!source.create(int32_t(image.width), int32_t(image.height), plugInModeRGBColor, 3, &error))
    benchFailure(error.c_str());
  memcpy(source.samples(), image.pixels.data(), source.byteCount());
  int32_t width = 0, height = 0;
  shrunkSize(source.width(), source.height(), ResizeBox{2560, 2560}, &width, &height);
  const LibraryParameters plain = {75, 0, false, false, true};
  const PairTimes times = bestOfTurns(
      turns,
      [&] {
        Document copy;
        bool shrunk = copy.create(source.width(), source.height(), source.mode(), 3, &error);
        if (shrunk) {
          memcpy(copy.samples(), source.samples(), source.byteCount());
          shrunk = resizeDocument(&copy, width, height, &error);
        }
        if (!shrunk) benchFailure(error.c_str());
      },
      [&] { plainMeasure(image, plain); });
  printf("%-10s %-28s %7.3f s  (one whole compression %.3f s) shrink / compression %5.3f  %s\n",
         "Resize", ("to " + std::to_string(width) + " x " + std::to_string(height)).c_str(),
         times.ours, times.plain, times.ours / times.plain,
         times.ours < secondsGoal ? "ok" : "ABOVE GOAL 1 s");
}
