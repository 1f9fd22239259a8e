#include "engine/sizing/WorkerPlan.h"

#include <stdio.h>
#include <windows.h>

#include <algorithm>

#include "engine/settings/SettingsTable.h"
#include "engine/sizing/SharedTransforms.h"
#include "engine/threads/HelperThreads.h"
#include "engine/transform/CaptureBands.h"

namespace {

// Address space left to the host and to everything else the process does.
constexpr uint64_t reservedAddressSpace = 192u << 20;
constexpr uint64_t bytesPerBlock = 128;  // 64 coefficients of 2 bytes

uint64_t blocksAcross(uint32_t side, unsigned sampling, unsigned largestSampling) {
  // The component's size in samples, rounded up; then to whole blocks of an
  // MCU's share (the library pads every component to full MCUs).
  const uint64_t mcuSide = 8 * uint64_t(largestSampling);
  const uint64_t mcus = (uint64_t(side) + mcuSide - 1) / mcuSide;
  return mcus * sampling;
}

uint64_t coefficientBytes(const ImageShape& shape, ColourSampling sampling) {
  if (shape.gray)
    return blocksAcross(shape.width, 1, 1) * blocksAcross(shape.height, 1, 1) * bytesPerBlock;
  // The luma's sampling factors over the colour's 1 x 1: 2 x 2 for the
  // library's default, 2 x 1 for 4:2:2, 1 x 1 for full-resolution colour.
  const unsigned across = sampling == ColourSampling::yuv444 ? 1 : 2;
  const unsigned down = sampling == ColourSampling::yuv420 ? 2 : 1;
  const uint64_t lumaBlocks =
      blocksAcross(shape.width, across, across) * blocksAcross(shape.height, down, down);
  const uint64_t chromaBlocks =
      blocksAcross(shape.width, 1, across) * blocksAcross(shape.height, 1, down);
  return (lumaBlocks + 2 * chromaBlocks) * bytesPerBlock;
}

uint64_t freeAddressSpace() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullAvailVirtual;
}

}  // namespace

uint64_t trialMemoryEstimate(const ImageShape& shape, const SizingRequestItem& item,
                             bool fromTransform) {
  const CompressionSettings& settings = item.settings;
  const uint64_t coefficients = coefficientBytes(shape, colourSampling(settings));
  const uint64_t rowBytes = uint64_t(shape.width) * 3;
  // The library's strips of a few MCU rows, the trial's own rows.
  uint64_t total = 64 * rowBytes + (1u << 20);
  if (fromTransform && !settings.smallerFile) {
    // CoefficientTrial.cpp's band: 4 block rows of every component.
    total += coefficients / std::max<uint64_t>(1, (uint64_t(shape.height) + 7) / 8 / 4);
  } else if (settings.optimizeHuffman || settings.progressive || fromTransform) {
    total += coefficients;
  }
  // The stream rarely reaches half the raw size.
  if (item.withMeasures || item.keepFile) total += rowBytes * shape.height / 2;
  if (item.withMeasures) {
    // The measures keep 11 rows of two doubles a pixel and nine working rows
    // of one.
    total += (11 * 2 + 9) * 8 * uint64_t(shape.width);
    if (settings.progressive) total += coefficients;
  }
  return total;
}

uint64_t transformMemoryEstimate(const ImageShape& shape, const CompressionSettings& settings) {
  return coefficientBytes(shape, colourSampling(settings));
}

uint64_t captureMemoryEstimate(const ImageShape& shape) {
  // The image's height in blocks bounds its iMCU rows.
  const uint32_t imcuRows = (shape.height + DCTSIZE - 1) / DCTSIZE;
  return captureBandCount(imcuRows, 0) * captureBandMemory(shape.width);
}

WorkerPlan planWorkersFor(unsigned processors, uint64_t freeSpace, uint64_t bytesPerTrial,
                          size_t count, unsigned asked, uint64_t bytesShared, uint64_t budget) {
  WorkerPlan plan;
  plan.processors = processors ? processors : 1;
  plan.freeAddressSpace = freeSpace;
  plan.bytesPerTrial = bytesPerTrial;
  plan.bytesShared = bytesShared;
  plan.budget = budget;
  uint64_t usable = freeSpace > reservedAddressSpace ? freeSpace - reservedAddressSpace : 0;
  const bool budgeted = budget && budget < usable;
  if (budgeted) usable = budget;
  // The kept transforms come out of the same space, once for all workers.
  usable = usable > bytesShared ? usable - bytesShared : 0;
  const uint64_t fitting = bytesPerTrial ? usable / bytesPerTrial : plan.processors;
  unsigned workers = plan.processors;
  const char* reason = "one per processor";
  if (asked && asked < workers) workers = asked, reason = "as many as asked for";
  if (count < workers) workers = unsigned(count ? count : 1), reason = "one per trial";
  if (fitting < workers) {
    workers = fitting ? unsigned(fitting) : 1;
    reason = budgeted ? "as many trials as the address space allowed holds at once"
                      : "as many trials as the free address space holds at once";
  }
  plan.workers = workers;
  snprintf(plan.why, sizeof plan.why,
           "%u worker%s of %u processor%s: %s (%llu MB a trial, %llu MB shared, %llu MB %s)",
           workers, workers == 1 ? "" : "s", plan.processors, plan.processors == 1 ? "" : "s",
           reason, static_cast<unsigned long long>(bytesPerTrial >> 20),
           static_cast<unsigned long long>(bytesShared >> 20),
           static_cast<unsigned long long>((budgeted ? budget : freeSpace) >> 20),
           budgeted ? "allowed" : "free");
  return plan;
}

WorkerPlan planWorkers(const ImageShape& shape, const SizingRequestItem* items, size_t count,
                       unsigned asked, uint64_t budget, TransformSharing sharing, uint64_t reused,
                       uint64_t transformBudget) {
  // Which items quantise a transform is only known as the workers take
  // them: every item counts as one, and each transform kept as the largest.
  const size_t transforms = SharedTransforms::transformsKept(items, count, sharing);
  uint64_t largest = 0, largestSet = 0;
  for (size_t i = 0; i < count; i++) {
    const uint64_t bytes = trialMemoryEstimate(shape, items[i], transforms > 0);
    const uint64_t set = transformMemoryEstimate(shape, items[i].settings);
    if (bytes > largest) largest = bytes;
    if (set > largestSet) largestSet = set;
  }
  uint64_t shared = transforms * (largestSet + captureMemoryEstimate(shape));
  if (transformBudget && shared > transformBudget + largestSet)
    shared = std::max(transformBudget, largestSet) + captureMemoryEstimate(shape);
  return planWorkersFor(HelperThreads::processors(), freeAddressSpace() + reused, largest, count,
                        asked, shared, budget);
}
