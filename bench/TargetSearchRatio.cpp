// "Find" as the options dialog runs it (dialog 137 from the built module, its
// caption rewritten and the queue emptied after every trial) against the same
// measuring runs back to back: what the search adds to its own trials.
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/Owners.h"
#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchTiming.h"
#include "dialog/ControlIds.h"
#include "dialog/TargetSearchDialog.h"
#include "engine/job/CompressionJob.h"
#include "helpers/SettingsCases.h"

namespace {

// Trials vary by a tenth from run to run on a shared machine: the ratio is
// taken turn by turn and its median stands for it.
constexpr int turns = 11;
constexpr double leastMegapixels = 17.8;  // 5640 x 3172
constexpr double overheadGoal = 1.05;

class NoProgress : public SearchProgress {
 public:
  void showProgress(double, double) override {}
};

// The options dialog's target box, under its id, on a window of its own.
class TargetBox {
 public:
  explicit TargetBox(uint32_t kilobytes) {
    window_ = CreateWindowExA(0, "STATIC", "options", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    CreateWindowExA(0, "EDIT", std::to_string(kilobytes).c_str(), WS_CHILD, 0, 0, 80, 20, window_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TARGET_EDIT)),
                    GetModuleHandleA(nullptr), nullptr);
  }
  ~TargetBox() { DestroyWindow(window_); }
  TargetBox(const TargetBox&) = delete;
  TargetBox& operator=(const TargetBox&) = delete;
  HWND window() const { return window_; }

 private:
  HWND window_;
};

// The module beside this program, for its dialog template.
HMODULE moduleBesideProgram(OwnedLibrary& library) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) benchFailure("cannot name this program");
  std::string folder(path, length);
  folder = folder.substr(0, folder.find_last_of("\\/") + 1);
  library.reset(LoadLibraryA((folder + "Kestrel4.dll").c_str()));
  if (!library) benchFailure("cannot load Kestrel4.dll beside the benchmark");
  return library.get();
}

void printLanding(const char* rule, unsigned quality, uint32_t size, uint32_t target) {
  printf("  %-12s quality %3u  %8u bytes  %5.1f%% of the target%s\n", rule, quality, size,
         100.0 * size / target, size > target ? ", over" : "");
}

void benchTargetSearch(BenchImage& image, uint32_t targetKilobytes) {
  OwnedLibrary module;
  const uint32_t target = targetKilobytes * 1024;
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, nullptr, 0);
  applySettings(job, settingsWith(75, 0));
  job.instance = moduleBesideProgram(module);

  // The trials that "Find" makes, learnt once from the bare search.
  std::vector<unsigned> trials;
  TargetSearch bare;
  bare.setJob(&job);
  bare.begin(target);
  job.setMode(RunMeasure);
  NoProgress quiet;
  bare.search(quiet, [&](unsigned quality) {
    trials.push_back(quality);
    return bare.measureQuality(quality);
  });
  const unsigned chosen = qualityOfTargetIndex(bare.probe);
  job.setQuality(chosen);
  job.run();
  const uint32_t size = job.bytesWritten;

  TargetBox box(targetKilobytes);
  unsigned found = 0;
  auto find = [&] {
    job.setMode(RunDialog);
    TargetSearchDialog search(job);
    search.findTargetSize(box.window());
    found = job.settings().quality;
  };
  auto backToBack = [&] {
    job.setMode(RunMeasure);
    for (unsigned quality : trials) {
      job.setQuality(quality);
      job.run();
    }
  };
  // Pair by pair, so that a turn's two sides see the same state of the
  // machine, and each side first in every other turn.
  std::vector<double> ratios;
  PairTimes best = {1e30, 1e30};
  for (int i = 0; i < turns; i++) {
    double findTime = 0, trialsTime = 0;
    if (i % 2) trialsTime = secondsOf(backToBack);
    findTime = secondsOf(find);
    if (i % 2 == 0) trialsTime = secondsOf(backToBack);
    ratios.push_back(findTime / trialsTime);
    best.ours = std::min(best.ours, findTime);
    best.plain = std::min(best.plain, trialsTime);
  }
  std::sort(ratios.begin(), ratios.end());
  const double overhead = ratios[ratios.size() / 2];
  if (found != chosen) benchFailure("Find chose another quality than its bare search");

  printf("Find %uK (%u bytes), q75 s0 huffman: %u trials\n", targetKilobytes, target,
         unsigned(trials.size()));
  printLanding("nearest size", chosen, size, target);
  const int32_t atMost = atMostTargetIndex(bare, bare.outcome);
  if (atMost != targetIndexBelowAll) {
    printLanding("at most", qualityOfTargetIndex(atMost),
                 atMost == bare.probe ? size : bare.lowerSize, target);
  }
  printf("Find  %7.3f s  its trials back to back %7.3f s  (best of %d each)\n", best.ours,
         best.plain, turns);
  printf("Find / trials, median of %d turns %5.3f  %s\n", turns, overhead,
         overhead <= overheadGoal ? "ok" : "ABOVE GOAL 1.05");
}

}  // namespace

bool benchTargetSearchOn(const char* path, uint32_t targetKilobytes) {
  BenchImage image;
  if (!loadBenchImage(path, &image)) return false;
  const double megapixels = double(image.width) * image.height / 1e6;
  printf("photograph %s: %u x %u, %.1f megapixels%s\n", path, image.width, image.height, megapixels,
         megapixels < leastMegapixels ? " (SMALLER THAN THE 18 MEGAPIXELS ASKED FOR)" : "");
  benchTargetSearch(image, targetKilobytes);
  return true;
}
