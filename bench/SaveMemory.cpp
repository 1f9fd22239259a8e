// What a save holds beyond the document's pixels and mask: the library's own
// memory, counted block by block through its memory layer, plus the module's
// buffers (a gray row, the two smoothing caches), set against what plain
// libjpeg holds for the same parameters.
#include <stdio.h>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "engine/job/CompressionJob.h"
#include "helpers/JpegMemoryCounter.h"

namespace {

size_t moduleBuffers = 0;

// The module's own allocations during a run, read from the job it leaves.
void noteModuleBuffers(const CompressionJob& job) {
  const size_t cache = size_t(job.height) * size_t(job.rowBytes);
  moduleBuffers =
      (job.blurred ? cache : 0) + (job.smoothed ? cache : 0) + (job.gray ? job.width : 0);
}

size_t libraryPeakOf(void (*save)(BenchImage&, const NamedSettings&, const char*),
                     BenchImage& image, const NamedSettings& settings, const char* path) {
  const size_t before = jpegMemoryUse().bytes;
  resetJpegPeak();
  save(image, settings, path);
  return jpegMemoryUse().peakBytes - before;
}

void printMemory(const char* name, size_t ours, size_t plain, int32_t rowBytes) {
  printf("%-10s %-28s ours %9u bytes = %8.1f rows  plain %9u bytes = %8.1f rows  ratio %5.2f\n",
         "Memory", name, unsigned(ours), double(ours) / rowBytes, unsigned(plain),
         double(plain) / rowBytes, plain ? double(ours) / plain : 0.0);
}

}  // namespace

void benchSaveMemory(BenchImage& image) {
  BenchFile file("kestrel-bench-memory.jpg");
  NamedSettings cases[] = {
      {"q75 s0 plain huffman", settingsWith(75, 0, 0, 0, 0), {75, 0, false, false, false}},
      {"q75 s10 huffman (defaults)", q75Defaults(), {75, 10, false, false, true}},
      {"q75 s0 progressive", settingsWith(75, 0, 0, 1, 1), {75, 0, false, true, true}},
      {"q75 s30 Fore, plain huffman",
       settingsWith(75, 30, 0, 0, 0, Fore),
       {75, 0, false, false, false}},
  };
  for (const NamedSettings& c : cases) {
    moduleBuffers = 0;
    const size_t library =
        libraryPeakOf([](BenchImage& i, const NamedSettings& s,
                         const char* p) { moduleWrite(i, s.settings, p, noteModuleBuffers); },
                      image, c, file.path());
    const size_t plain = libraryPeakOf(
        [](BenchImage& i, const NamedSettings& s, const char* p) { plainWrite(i, s.library, p); },
        image, c, file.path());
    printMemory(c.name, library + moduleBuffers, plain, image.rowBytes);
  }
  printf(
      "           (optimised Huffman codes and progressive scans make the library keep the\n"
      "            whole image's coefficients, in plain libjpeg as in the module)\n");
}
