// The smaller file against the standard coding of the same settings: bytes
// at each quality, and time on one thread (every helper's processor held, so
// that the capture's bands and the quantiser's rows all run on the calling
// thread) and for a whole save with helper threads.
#include <stdio.h>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchTiming.h"
#include "engine/threads/HelperThreads.h"
#include "helpers/SettingsCases.h"

namespace {

constexpr int turns = 3;
constexpr double oneThreadGoal = 3.0;
constexpr double wholeSaveGoal = 1.5;

// Holds every processor for as long as it lives: no helper starts.
class OneThread {
 public:
  OneThread() : held_(HelperThreads::processors()) {
    for (unsigned i = 0; i < held_; i++) HelperThreads::holdProcessor();
  }
  ~OneThread() {
    for (unsigned i = 0; i < held_; i++) HelperThreads::releaseProcessor();
  }
  OneThread(const OneThread&) = delete;
  OneThread& operator=(const OneThread&) = delete;

 private:
  unsigned held_;
};

CompressionSettings smaller(CompressionSettings settings) {
  settings.smallerFile = 1;
  return settings;
}

}  // namespace

void benchSmallerFile(BenchImage& image) {
  const double megapixels = double(image.width) * image.height / 1e6;
  for (uint8_t progressive : {0, 1}) {
    for (uint8_t quality : {30, 50, 75, 90}) {
      const CompressionSettings standard = settingsWith(quality, 0, 0, 1, progressive);
      uint32_t standardBytes = 0, smallerBytes = 0;
      PairTimes times;
      {
        const OneThread alone;
        times = bestOfTurns(
            turns, [&] { smallerBytes = moduleMeasure(image, smaller(standard)); },
            [&] { standardBytes = moduleMeasure(image, standard); });
      }
      const double slower = times.ours / times.plain;
      printf(
          "Smaller    q%-3u %-11s %9u bytes against %9u (%+5.1f %%)  one thread %5.1f ms/MP "
          "against %5.1f  %4.2f x  %s\n",
          unsigned(quality), progressive ? "progressive" : "baseline", smallerBytes, standardBytes,
          100.0 * (double(smallerBytes) / standardBytes - 1), 1000 * times.ours / megapixels,
          1000 * times.plain / megapixels, slower,
          slower <= oneThreadGoal ? "ok" : "ABOVE GOAL 3 x");
    }
  }
}

void benchSmallerSave(BenchImage& image) {
  BenchFile ours("kestrel-bench-smaller.jpg");
  BenchFile standardFile("kestrel-bench-standard.jpg");
  const CompressionSettings standard = settingsWith(75, 0, 0, 1, 0);
  const PairTimes times = bestOfTurns(
      turns, [&] { moduleWrite(image, smaller(standard), ours.path()); },
      [&] { moduleWrite(image, standard, standardFile.path()); });
  const double slower = times.ours / times.plain;
  printf("Smaller    whole save q75 %.1f MP with helpers  %6.3f s against %6.3f s  %4.2f x  %s\n",
         double(image.width) * image.height / 1e6, times.ours, times.plain, slower,
         slower <= wholeSaveGoal ? "ok" : "ABOVE GOAL 1.5 x");
}
