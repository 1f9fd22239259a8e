// The sizing engine on the 18-megapixel photograph: Find's speculative search
// in process with 1, 2, 4 and 8 workers against ImageMagick's whole jpeg:extent
// process (timed by tools/bench.sh just before); the 101-point curve, sizes
// only and with SSIM, against one plain compression; the costs of every
// option against the exact size's own trial; the library's memory at 8
// workers; and the largest image for which Find still gets two workers.
#include <math.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchTiming.h"
#include "dialog/OptionCosts.h"
#include "engine/job/TargetSearch.h"
#include "engine/progressive/ProgressiveSize.h"
#include "engine/progressive/StreamCoefficients.h"
#include "engine/sizing/ProgressiveSizeRun.h"
#include "engine/sizing/SizingRun.h"
#include "engine/sizing/WorkerPlan.h"
#include "engine/transform/CapturedTransform.h"
#include "engine/transform/TransformPlanes.h"
#include "helpers/JpegEncode.h"
#include "helpers/JpegMemoryCounter.h"
#include "helpers/SettingsCases.h"

namespace {

constexpr int turns = 3;
// findGoal is a floor, ImageMagick's seconds over ours at 8 workers. The others are ceilings: the
// curve's seconds over one plain compression, and the costs' seconds over the exact size's trial.
constexpr double findGoal = 3.0, curveGoal = 8.0, curveSsimGoal = 16.0, costsGoal = 1.5;

// The search wants somewhere to report to; this does nothing with the reports, so that no drawing
// is counted in Find's time.
class NoProgress : public SearchProgress {
 public:
  void showProgress(double, double) override {}
};

// The pixels are the image's own, with no copy made here, so the image must outlive the source and
// every run started on it.
SizingSource sourceOf(BenchImage& image) {
  SizingSource source;
  source.shape = {image.width, image.height, false};
  source.pixels = image.pixelData();
  source.rowBytes = image.rowBytes;
  return source;
}

// Answers come back in the order of the items, which callers rely on when they match sizes to
// qualities. One trial that was not measured ends in benchFailure, so callers use the sizes
// without looking at the states again. Without `stores` nothing is handed on from one batch to the
// next.
std::vector<SizingAnswer> measureBatch(const SizingSource& source,
                                       const std::vector<SizingRequestItem>& items,
                                       unsigned workers, WorkerStores* stores = nullptr) {
  std::vector<SizingAnswer> answers(items.size());
  measureAll(source, items.data(), answers.data(), items.size(), workers, stores);
  for (const SizingAnswer& answer : answers)
    if (answer.state != TrialState::measured) benchFailure("a sizing trial failed");
  return answers;
}

// One Find: the speculative search over rounds measured by `workers` workers,
// whose coefficient stores are kept from round to round as the dialog keeps them.
unsigned findWith(const SizingSource& source, const CompressionSettings& settings, uint32_t target,
                  unsigned workers, int* rounds, WorkerStores& stores) {
  // The search picks the qualities and the lambda only measures them: each round asks for `count`
  // qualities and gets their file sizes back in the same order. The trials of a round differ in
  // quality alone. The lambda can return true every time, since measureBatch has already dealt
  // with a failed trial.
  TargetSearch search;
  search.begin(target);
  NoProgress quiet;
  search.searchInRounds(
      quiet, int(workers), [&](const unsigned* qualities, int count, uint32_t* sizes) {
        std::vector<SizingRequestItem> items(static_cast<size_t>(count), {settings, false});
        for (int i = 0; i < count; i++) items[i].settings.quality = uint8_t(qualities[i]);
        const std::vector<SizingAnswer> answers = measureBatch(source, items, workers, &stores);
        for (int i = 0; i < count; i++) sizes[i] = answers[i].bytes;
        return true;
      });
  *rounds = search.rounds;
  // The search ends on an index and not on a quality, so the index has to be converted before it
  // is compared or printed.
  return qualityOfTargetIndex(search.probe);
}

template <typename Action>
double bestSeconds(Action action) {
  // The fastest turn is kept, as the one least disturbed by other work on the machine. The action
  // runs `turns` times: whatever it assigns outside itself holds the last turn's result, and
  // whatever it keeps outside itself is already filled from the second turn on.
  double best = 1e30;
  for (int i = 0; i < turns; i++) best = std::min(best, secondsOf(action));
  return best;
}

// Runs the same Find with 1, 2, 4 and 8 workers and demands the same quality from each, since more
// workers may only change the time and the number of rounds. A magickSeconds of 0 or less leaves
// out the comparison with ImageMagick. With 6 s for ImageMagick and 1.5 s for ours the ratio is
// 4.00, which meets the goal of 3.
void benchFind(const SizingSource& source, const CompressionSettings& settings, uint32_t target,
               double magickSeconds) {
  printf("Find %u bytes in process, speculative rounds (best of %d):\n", target, turns);
  unsigned firstChoice = 0;
  for (unsigned workers : {1u, 2u, 4u, 8u}) {
    int rounds = 0;
    unsigned quality = 0;
    // The peak is reset and the present use noted before the stores exist, so that the difference
    // printed below belongs to this number of workers alone.
    resetJpegPeak();
    const size_t before = jpegMemoryUse().bytes;
    // The stores are made once for each number of workers and outside the timed action, so the
    // turns after the first begin with what the earlier ones left in them. A new set for each
    // number keeps one measurement from helping the next.
    std::unique_ptr<WorkerStores> stores(new WorkerStores);
    const double seconds = bestSeconds(
        [&] { quality = findWith(source, settings, target, workers, &rounds, *stores); });
    // This needs 1 to stay first in the list: the single worker's choice is what the others are
    // compared with, and firstChoice is still 0 before it.
    if (workers == 1) firstChoice = quality;
    if (quality != firstChoice) benchFailure("Find chose differently with more workers");
    printf("  %u worker%s  %7.3f s  %d rounds  quality %u", workers, workers == 1 ? " " : "s",
           seconds, rounds, quality);
    if (magickSeconds > 0)
      printf("  ImageMagick / ours %5.2f%s", magickSeconds / seconds,
             workers == 8 ? (magickSeconds / seconds >= findGoal ? "  ok" : "  BELOW GOAL 3") : "");
    printf("\n");
    if (workers == 8) {
      size_t kept = 0;
      for (const CoefficientStore& store : stores->stores) kept += store.bytes();
      // The carried transform may be absent, in which case it counts as 0 MB.
      const CapturedTransform* carried = stores->carried.transform.get();
      printf(
          "  memory at 8 workers beyond the host's buffers: %.0f MB of kept coefficients"
          " + %.0f MB of the kept transform + %.0f MB at the library's peak\n",
          kept / 1048576.0, carried ? carried->bytes() / 1048576.0 : 0.0,
          (jpegMemoryUse().peakBytes - before) / 1048576.0);
    }
  }
  if (magickSeconds > 0)
    printf("  ImageMagick's whole jpeg:extent process: %7.3f s\n", magickSeconds);
}

// Times all qualities from 0 to 100 as one batch, first for the sizes and then with the measures
// as well, and gives both as multiples of one plain baseline compression with the same quality,
// smoothing and choice of Huffman codes. At 0.5 s for that compression the goals allow 4 s for the
// sizes and 8 s with SSIM.
void benchCurve(BenchImage& image, const SizingSource& source,
                const CompressionSettings& settings) {
  const LibraryParameters parameters = {settings.quality, settings.smoothing, false, false,
                                        settings.optimizeHuffman != 0};
  const PlainImage plain = {image.pixelData(), image.width, image.height, image.rowBytes, 3};
  const double plainSeconds = bestSeconds([&] { encodeJpeg(plain, parameters); });
  // Highest quality first, as the curve command asks: the longest trials first.
  std::vector<SizingRequestItem> items(101, {settings, false});
  // items[0] gets quality 100 and items[100] gets quality 0.
  for (unsigned q = 0; q <= 100; q++) items[q].settings.quality = uint8_t(100 - q);
  const WorkerPlan plan = planWorkers(source.shape, items.data(), items.size(), 0);
  const double sizes = bestSeconds([&] { measureBatch(source, items, plan.workers); });
  for (SizingRequestItem& item : items) item.withMeasures = true;
  // The plan is made from the items, so it is made again once they ask for measures; the number of
  // workers and the reason printed can differ from those of the sizes alone.
  const WorkerPlan measured = planWorkers(source.shape, items.data(), items.size(), 0);
  // The best of several runs as for the sizes: on a shared machine one run
  // of a few seconds varies by half.
  const double withSsim = bestSeconds([&] { measureBatch(source, items, measured.workers); });
  printf("curve of 101 qualities against one plain compression (%7.3f s):\n", plainSeconds);
  printf("  sizes only  %7.3f s  %5.2f x  %s  (%s)\n", sizes, sizes / plainSeconds,
         sizes / plainSeconds <= curveGoal ? "ok" : "ABOVE GOAL 8", plan.why);
  printf("  with SSIM   %7.3f s  %5.2f x  %s  (%s)\n", withSsim, withSsim / plainSeconds,
         withSsim / plainSeconds <= curveSsimGoal ? "ok" : "ABOVE GOAL 16", measured.why);
}

// Lists the settings that lie one change away. The progressive toggle must stay first, because the
// functions that cost it separately take changes[0] as that toggle and the rest as the others.
std::vector<SizingRequestItem> changesOf(const CompressionSettings& settings) {
  std::vector<SizingRequestItem> changes;
  auto add = [&](CompressionSettings changed) { changes.push_back({changed, false}); };
  CompressionSettings s = settings;
  // Each line changes one field, adds the copy and restores `s`, so that the changes never pile
  // up.
  s.progressive ^= 1, add(s), s = settings;
  s.betterImage ^= 1, add(s), s = settings;
  s.optimizeHuffman ^= 1, add(s), s = settings;
  // Values outside 0 to 100 and the present value are dropped. From smoothing 0 only 10 remains,
  // which makes four changes with the three toggles; from 30 there would be 0, 20 and 40.
  for (int smoothing : {0, settings.smoothing - 10, settings.smoothing + 10}) {
    if (smoothing < 0 || smoothing > 100 || smoothing == settings.smoothing) continue;
    s.smoothing = uint8_t(smoothing), add(s), s = settings;
  }
  return changes;
}

// Names the first field that differs, which is enough because an entry of changesOf has only one
// change. Smoothing is what remains when no toggle differs, so a new kind of change needs its own
// test here.
const char* changeName(const CompressionSettings& base, const CompressionSettings& changed) {
  if (changed.progressive != base.progressive) return "progressive";
  if (changed.betterImage != base.betterImage) return "better image";
  if (changed.optimizeHuffman != base.optimizeHuffman) return "huffman";
  return "smoothing";
}

// The progressive toggle's size from an optimised baseline stream of the same
// settings: its coefficients read back, then its scans coded on threads.
uint32_t progressiveFromStream(const SizingSource& source, const CompressionSettings& settings,
                               const std::vector<uint8_t>& stream, unsigned threads) {
  // The coefficients are read inside this function, so that every time taken around it includes
  // the reading.
  const StreamCoefficients coefficients(stream.data(), stream.size());
  // The engine watches this flag for a request to stop. It stays 0 throughout, so the work runs to
  // its end.
  const volatile LONG notAbandoned = 0;
  return progressiveFileSize(coefficients.planes(), source.shape, settings, source.metadata,
                             threads, &notAbandoned);
}

// Compares the ways to the progressive file's size: a whole trial, the scans coded from the
// baseline stream's coefficients, and a run from the pixels. The whole trial gives the byte count
// that the others must meet exactly. `stream` must therefore be a baseline file of these same
// settings.
void benchProgressiveSize(const SizingSource& source, const CompressionSettings& settings,
                          const std::vector<uint8_t>& stream, double plainSeconds) {
  CompressionSettings progressive = settings;
  progressive.progressive = 1;
  const std::vector<SizingRequestItem> trial(1, {progressive, false});
  const uint32_t trialBytes = measureBatch(source, trial, 1)[0].bytes;
  const double trialSeconds = bestSeconds([&] { measureBatch(source, trial, 1); });
  const double readSeconds = bestSeconds([&] { StreamCoefficients(stream.data(), stream.size()); });
  printf("progressive size against one optimised baseline compression (%7.3f s):\n", plainSeconds);
  printf("  whole progressive trial        %7.3f s  %5.2f x\n", trialSeconds,
         trialSeconds / plainSeconds);
  printf("  reading the coefficients back  %7.3f s  %5.2f x\n", readSeconds,
         readSeconds / plainSeconds);
  // The last entry is the machine's processor count, so a machine with four processors shows 4
  // twice.
  for (unsigned threads : {1u, 2u, 4u, HelperThreads::processors()}) {
    uint32_t bytes = 0;
    const double seconds =
        bestSeconds([&] { bytes = progressiveFromStream(source, settings, stream, threads); });
    if (bytes != trialBytes) benchFailure("the progressive size differs from its trial's");
    printf("  scans on %2u thread%s           %7.3f s  %5.2f x (coefficients read included)\n",
           threads, threads == 1 ? " " : "s", seconds, seconds / plainSeconds);
  }
  // What the size costs once another part hands the coefficients over.
  const StreamCoefficients coefficients(stream.data(), stream.size());
  const volatile LONG notAbandoned = 0;
  // The coefficients were read before the clock starts, so only the coding of the scans is timed
  // here, unlike in the lines for each number of threads.
  const double scansOnly = bestSeconds([&] {
    progressiveFileSize(coefficients.planes(), source.shape, settings, source.metadata,
                        HelperThreads::processors(), &notAbandoned);
  });
  printf("  scans only, coefficients given %7.3f s  %5.2f x\n", scansOnly,
         scansOnly / plainSeconds);
  SizingAnswer fromPixels;
  const double pixels = bestSeconds([&] {
    // The run is built anew in every turn and given no kept memory, so each turn pays for its own
    // capture. wait() must come before the run goes out of scope and before fromPixels is read.
    ProgressiveSizeRun run(source, progressive);
    run.start(HelperThreads::processors(), &fromPixels, nullptr, 0, 0, 0);
    run.wait();
  });
  if (fromPixels.state != TrialState::measured || fromPixels.bytes != trialBytes)
    benchFailure("the progressive size from the pixels differs from its trial's");
  const volatile LONG notAbandonedEither = 0;
  // This time covers the capture as well as the quantising. Both objects are made inside the
  // action, so no turn can use the transform of the one before.
  const double quantise = bestSeconds([&] {
    CapturedTransform transform;
    transform.capture(source, settings, &notAbandonedEither);
    TransformPlanes planes(transform, source.shape, settings, &notAbandonedEither,
                           HelperThreads::processors());
  });
  printf(
      "  from the pixels: captured in bands, quantised in place (%5.3f s), scans %7.3f s  %5.2f "
      "x\n",
      quantise, pixels, pixels / plainSeconds);
}

// The other changes on the sizing engine's workers while the calling thread
// sizes the progressive toggle from the exact size's stream.
void costsWithProgressiveFromStream(const SizingSource& source,
                                    const std::vector<SizingRequestItem>& changes,
                                    const std::vector<uint8_t>& stream) {
  // changes[0] is left out here and sized on the calling thread below, so the list must not be
  // empty and must begin with the progressive toggle.
  const std::vector<SizingRequestItem> others(changes.begin() + 1, changes.end());
  std::vector<SizingAnswer> answers(others.size());
  const WorkerPlan plan = planWorkers(source.shape, others.data(), others.size(), 0);
  SizingRun run(source, others.data(), answers.data(), others.size());
  // The workers start before the calling thread turns to the scans, so that the two overlap and
  // the time is that of the slower one. The answers may be read only after wait().
  run.start(plan.workers);
  progressiveFromStream(source, changes[0].settings, stream, HelperThreads::processors());
  run.wait();
  for (const SizingAnswer& answer : answers)
    if (answer.state != TrialState::measured) benchFailure("a sizing trial failed");
}

// The costs as the dialog measures them: every key captured in bands and
// quantised on the engine's workers, band by band, within the dialog's budget
// for transforms alive at once, and the progressive toggle on a run of its
// own, from the kept stream or from the pixels captured in bands; the
// workers' stores and the transforms kept from one set to the next, as the
// dialog keeps them.

void costsAsTheDialog(const SizingSource& source, const std::vector<SizingRequestItem>& changes,
                      const std::vector<uint8_t>& stream, bool progressiveFromPixels,
                      KeptSetMemory& kept) {
  const std::vector<SizingRequestItem> others(changes.begin() + 1, changes.end());
  std::vector<SizingAnswer> answers(others.size());
  // The plan and the run below are given the same sharing and the same budget; change them
  // together, or the number of workers is planned for another load than the one that runs.
  const WorkerPlan plan = planWorkers(source.shape, others.data(), others.size(), 0, 0,
                                      TransformSharing::everyKey, 0, OptionCosts::transformBudget);
  const CompressionSettings& progressive = changes[0].settings;
  // The stream holds a baseline file, so the run that reads it is given the settings with
  // progressive switched off, while the run from the pixels gets the progressive settings
  // themselves.
  CompressionSettings baseline = progressive;
  baseline.progressive = 0;
  std::unique_ptr<ProgressiveSizeRun> toggle(
      progressiveFromPixels ? new ProgressiveSizeRun(source, progressive, &kept.progressive)
                            : new ProgressiveSizeRun(stream.data(), stream.size(), source.shape,
                                                     baseline, source.metadata));
  SizingRun run(source, others.data(), answers.data(), others.size(), &kept.stores,
                TransformSharing::everyKey, OptionCosts::transformBudget);
  // The progressive size is the slowest: it starts first.
  SizingAnswer toggled;
  toggle->start(HelperThreads::processors(), &toggled, nullptr, 0, 0, 0);
  // The toggle's own run is already busy, so the other changes get one worker fewer than planned,
  // but at least one: a plan of 8 starts 7, and a plan of 1 still starts 1.
  run.start(plan.workers > 1 ? plan.workers - 1 : 1);
  run.wait();
  // Both runs write into locals of this function, so both must have ended before the answers are
  // read or the function returns.
  toggle->wait();
  if (toggled.state != TrialState::measured) benchFailure("the progressive size failed");
  for (const SizingAnswer& answer : answers)
    if (answer.state != TrialState::measured) benchFailure("a sizing trial failed");
}

// Measures the same set of changes in four ways, each given as a multiple of the exact size's
// single trial on one worker. With 0.40 s for that trial, a set that takes 0.50 s is 1.25 x and
// meets the goal of 1.5.
void benchCosts(const SizingSource& source, const CompressionSettings& settings,
                const std::vector<uint8_t>& stream) {
  const std::vector<SizingRequestItem> changes = changesOf(settings);
  const std::vector<SizingRequestItem> base(1, {settings, false});
  const double exact = bestSeconds([&] { measureBatch(source, base, 1); });
  const WorkerPlan plan = planWorkers(source.shape, changes.data(), changes.size(), 0);
  double before = 1e30, after = 1e30, dialogStream = 1e30, dialogPixels = 1e30;
  // One kept memory serves both of the dialog's ways and all turns, as it would from set to set in
  // the dialog. Only the first use starts empty, so the best times mostly show a later set and not
  // the first one after opening.
  std::unique_ptr<KeptSetMemory> kept(new KeptSetMemory);
  // The four ways take turns within each pass, so a slow spell of the machine does not fall on one
  // of them alone.
  for (int i = 0; i < turns; i++) {
    before = std::min(before, secondsOf([&] { measureBatch(source, changes, plan.workers); }));
    after = std::min(after,
                     secondsOf([&] { costsWithProgressiveFromStream(source, changes, stream); }));
    dialogStream = std::min(
        dialogStream, secondsOf([&] { costsAsTheDialog(source, changes, stream, false, *kept); }));
    dialogPixels = std::min(
        dialogPixels, secondsOf([&] { costsAsTheDialog(source, changes, stream, true, *kept); }));
  }
  printf("costs of %u options one change away against the exact size (%7.3f s):\n",
         unsigned(changes.size()), exact);
  printf("  every change a whole trial           %7.3f s  %5.2f x  %s\n", before, before / exact,
         before / exact <= costsGoal ? "ok" : "ABOVE GOAL 1.5");
  printf("  progressive from the kept stream     %7.3f s  %5.2f x  %s\n", after, after / exact,
         after / exact <= costsGoal ? "ok" : "ABOVE GOAL 1.5");
  printf("  keys captured in bands, progressive from the kept stream %7.3f s  %5.2f x  %s\n",
         dialogStream, dialogStream / exact,
         dialogStream / exact <= costsGoal ? "ok" : "ABOVE GOAL 1.5");
  printf(
      "  keys captured in bands, progressive from the pixels (the dialog's) %7.3f s  %5.2f x  %s\n",
      dialogPixels, dialogPixels / exact,
      dialogPixels / exact <= costsGoal ? "ok" : "ABOVE GOAL 1.5");
  printf("  memory the dialog's path keeps from one set to the next: %.0f MB\n",
         double(kept->bytesHeld()) / 1048576.0);
  printf("  each change alone as a whole trial:");
  // One worker and one change at a time shows which change is dear by itself, which the times of
  // the whole set hide.
  for (const SizingRequestItem& change : changes) {
    const std::vector<SizingRequestItem> one(1, change);
    const double seconds = bestSeconds([&] { measureBatch(source, one, 1); });
    printf("  %s %5.2f x", changeName(settings, change.settings), seconds / exact);
  }
  printf("\n");
}

// The exact size's stream for the costs, as the dialog's run keeps it: an
// optimised baseline file of the settings.
void benchCostsOn(BenchImage& image, const SizingSource& source,
                  const CompressionSettings& settings) {
  // Optimised codes are asked for whatever the settings say, because the progressive size is read
  // from an optimised baseline stream.
  const LibraryParameters parameters = {settings.quality, settings.smoothing, false, false, true};
  const PlainImage plain = {image.pixelData(), image.width, image.height, image.rowBytes, 3};
  std::vector<uint8_t> stream;
  // Every turn makes the same file, so the stream of the last turn serves as the result. An empty
  // one means that the compression failed.
  const double plainSeconds = bestSeconds([&] { stream = encodeJpeg(plain, parameters); });
  if (stream.empty()) benchFailure("the plain compression failed");
  benchProgressiveSize(source, settings, stream, plainSeconds);
  benchCosts(source, settings, stream);
}

// The capture on one thread against the capture in bands, for the settings'
// pixel key and with smoothing (whose bands also compress their overlap).
void benchBandedCapture(const SizingSource& source, const CompressionSettings& settings,
                        double oneThread) {
  const volatile LONG notAbandoned = 0;
  CapturedTransform banded;
  const double seconds = bestSeconds([&] { banded.capture(source, settings, &notAbandoned); });
  // The factor is the banded time over the one-thread time, so smaller is better: 0.25 x means
  // four times as fast.
  printf("  capture in %2u bands %7.3f s against one thread %7.3f s: %4.2f x\n", banded.bands(),
         seconds, oneThread, seconds / oneThread);
  CompressionSettings smoothed = settings;
  smoothed.smoothing = 10;
  const double smoothOne = bestSeconds([&] { banded.capture(source, smoothed, &notAbandoned, 1); });
  // The banded capture has to come after the one-thread capture into the same object, because
  // bands() is read for the line printed next.
  const double smoothBanded = bestSeconds([&] { banded.capture(source, smoothed, &notAbandoned); });
  printf("  smoothing 10: in %2u bands %7.3f s against one thread %7.3f s: %4.2f x\n",
         banded.bands(), smoothBanded, smoothOne, smoothBanded / smoothOne);
}

// A trial on one thread from the pixels against one from the kept transform
// of its pixel key, for each entropy coding, and the capture itself.
void benchCapturedTransform(const SizingSource& source, const CompressionSettings& settings) {
  const volatile LONG notAbandoned = 0;
  CoefficientStore store;
  CapturedTransform transform;
  // The last argument holds the capture to one thread, which makes it the yardstick for the banded
  // captures. The transform of the last turn is then used for all the codings below.
  const double capture =
      bestSeconds([&] { transform.capture(source, settings, &notAbandoned, 1); });
  printf(
      "one trial on one thread, from the pixels and from the kept transform (its capture %.3f s,"
      " %.0f MB):\n",
      capture, transform.bytes() / 1048576.0);
  benchBandedCapture(source, settings, capture);
  const char* names[] = {"plain codes", "optimised codes", "progressive"};
  for (int coding = 0; coding < 3; coding++) {
    // Only the entropy coding may change here, as the one transform was captured from `settings`.
    // Coding 0 has both switches off, 1 optimises the codes, and 2 is progressive with the
    // optimise switch off.
    SizingRequestItem item = {settings, false};
    item.settings.optimizeHuffman = coding == 1;
    item.settings.progressive = coding == 2;
    SizingAnswer fromPixels, fromTransform;
    const double pixels =
        bestSeconds([&] { runSizingTrial(source, item, &fromPixels, &notAbandoned, store); });
    const double quantised = bestSeconds(
        [&] { runSizingTrial(source, item, &fromTransform, &notAbandoned, store, &transform); });
    // The kept transform is only a shortcut: its file must have the same byte count as the one
    // from the pixels, or the times are not worth comparing.
    if (fromPixels.state != TrialState::measured || fromTransform.bytes != fromPixels.bytes)
      benchFailure("a trial from the kept transform differs from the pixels'");
    printf("  %-16s %7.3f s  %7.3f s  %4.2f x\n", names[coding], pixels, quantised,
           quantised / pixels);
  }
}

// Free address space at the start less the host's buffers (RGB and a mask,
// 4 bytes a pixel) must hold two optimised trials and the search's kept
// transform beside the reserve.
void benchLargestTwoWorkerImage(const std::vector<size_t>& freeBlocks) {
  uint64_t free = 0;
  for (size_t block : freeBlocks) free += block;
  unsigned largest = 0;
  // Goes up one megapixel at a time and stops at the first size that no longer gets two workers,
  // taking it that larger images need more. The answer is 0 if even one megapixel fails, and 399
  // if none does.
  for (unsigned megapixels = 1; megapixels < 400; megapixels++) {
    // The short side of a 3:2 image: 24 megapixels give the root of 16,000,000, so 4000, and a
    // width of 6000. The host's buffers then take 96,000,000 bytes.
    const double side = sqrt(megapixels * 1e6 / 1.5);
    const ImageShape shape = {uint32_t(side * 1.5), uint32_t(side), false};
    const uint64_t host = uint64_t(shape.width) * shape.height * 4;
    // Must come before the subtraction below, which is unsigned and would wrap round to a huge
    // amount of free memory.
    if (host >= free) break;
    const SizingRequestItem item = {settingsWith(75, 0), false};
    const uint64_t perTrial = trialMemoryEstimate(shape, item, true);
    const uint64_t transform = transformMemoryEstimate(shape, item.settings);
    if (planWorkersFor(8, free - host, perTrial, 7, 0, transform).workers < 2) break;
    largest = megapixels;
  }
  printf("largest 3:2 image for which Find still gets 2 workers: %u megapixels (%.0f MB free)\n",
         largest, free / 1048576.0);
}

}  // namespace

// Runs the whole set of sizing measurements on one photograph, and returns false only when the
// photograph cannot be loaded; a measurement that fails goes to benchFailure instead. The free
// blocks come from the caller, since by now the loaded image takes up address space of its own.
bool benchSizingOn(const char* path, uint32_t targetKilobytes, double magickSeconds,
                   const std::vector<size_t>& freeBlocks) {
  BenchImage image;
  if (!loadBenchImage(path, &image)) return false;
  printf("sizing engine on %s: %u x %u, %.1f megapixels, q75 s0 huffman\n", path, image.width,
         image.height, double(image.width) * image.height / 1e6);
  const SizingSource source = sourceOf(image);
  const CompressionSettings settings = settingsWith(75, 0);
  // The target is given in units of 1024 bytes: 500 asks for a file of 512,000 bytes.
  benchFind(source, settings, targetKilobytes * 1024, magickSeconds);
  printf("\n");
  benchCapturedTransform(source, settings);
  benchCurve(image, source, settings);
  benchTrialMeasures(image);
  printf("\n");
  benchCostsOn(image, source, settings);
  benchLargestTwoWorkerImage(freeBlocks);
  return true;
}

// The same measurements without Find and the largest image, so that it needs no target, no
// ImageMagick time and no list of free blocks.
bool benchCurveAndCostsOn(const char* path) {
  BenchImage image;
  if (!loadBenchImage(path, &image)) return false;
  printf("sizing engine on %s: %u x %u, q75 s0 huffman\n", path, image.width, image.height);
  const SizingSource source = sourceOf(image);
  const CompressionSettings settings = settingsWith(75, 0);
  benchCapturedTransform(source, settings);
  benchCurve(image, source, settings);
  benchTrialMeasures(image);
  benchCostsOn(image, source, settings);
  return true;
}
