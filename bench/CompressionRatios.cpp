// RunWrite and RunMeasure through the module against plain libjpeg with the
// same parameters: to a file through stdio, and into memory.
#include <stdio.h>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"

namespace {

constexpr int turns = 7;
constexpr double speedGoal = 0.95;

// The ratio is plain time over ours: 1.00 s against 0.96 s gives 0.96 and passes, against 0.90 s
// it falls below the goal.
void printRatio(const char* mode, const char* name, const PairTimes& times) {
  printf("%-10s %-28s ours %7.3f s  plain %7.3f s  ratio %5.2f  %s\n", mode, name, times.ours,
         times.plain, times.ratio(), times.ratio() >= speedGoal ? "ok" : "BELOW GOAL 0.95");
}

}  // namespace

void benchCompression(BenchImage& image) {
  BenchFile ours("kestrel-bench-ours.jpg");
  BenchFile plain("kestrel-bench-plain.jpg");
  for (const NamedSettings& c : benchSettingsCases) {
    // Each side has its own file, written anew every turn and deleted when the function returns.
    const PairTimes write = bestOfTurns(
        turns, [&] { moduleWrite(image, c.settings, ours.path()); },
        [&] { plainWrite(image, c.library, plain.path()); });
    printRatio("RunWrite", c.name, write);

    // Captured by reference, so the sizes of the last turn are still here after the timing.
    uint32_t counted = 0;
    size_t plainSize = 0;
    const PairTimes measure = bestOfTurns(
        turns, [&] { counted = moduleMeasure(image, c.settings); },
        [&] { plainSize = plainMeasure(image, c.library); });
    printRatio("RunMeasure", c.name, measure);
    // The same settings must give the same size on both sides; a difference is printed, and the
    // remaining settings are still measured.
    if (counted != plainSize) {
      printf("  MISMATCH: RunMeasure counted %u bytes, plain libjpeg wrote %u\n", counted,
             unsigned(plainSize));
    }
  }
}
