// Region smoothing against one whole-image compression: the first request
// blurs and blends, a smoothing change only blends again, and the blend runs
// on every such change while the dialog is open. The compression it is set
// against is the one that follows it: quality 75, default sampling and
// Huffman codes, the library's own smoothing off.
#include <stdio.h>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "engine/job/CompressionJob.h"

namespace {

constexpr int turns = 7;
constexpr double blendGoal = 0.2;

}  // namespace

void benchRegionSmoothing(BenchImage& image) {
  const CompressionSettings following = settingsWith(75, 30, 0, 1, 0, Fore);
  // What Fore leaves to the library: its own smoothing off.
  const LibraryParameters plainFollowing = {75, 0, false, false, true};
  double compression = 1e30;
  double firstRequest = 1e30;
  double blend = 1e30;
  for (int i = 0; i < turns; i++) {
    const double compressed = secondsOf([&] { plainMeasure(image, plainFollowing); });
    CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes,
                       image.maskData(), int32_t(image.width));
    applySettings(job, following);
    const double first = secondsOf([&] { job.smoothedSource(); });
    job.setSmoothing(40);
    const double again = secondsOf([&] { job.smoothedSource(); });
    if (compressed < compression) compression = compressed;
    if (first < firstRequest) firstRequest = first;
    if (again < blend) blend = again;
  }

  printf("%-10s %-28s %7.3f s  (one whole-image compression %.3f s)\n", "Smoothing",
         "blur + blend, first request", firstRequest, compression);
  printf("%-10s %-28s %7.3f s  blend / compression %5.3f  %s\n", "Smoothing",
         "blend after a change", blend, blend / compression,
         blend / compression < blendGoal ? "ok" : "ABOVE GOAL 0.2");
}
