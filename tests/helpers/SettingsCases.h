// Compression settings spelled out in one call, and a job given them the way
// the shell gives them before a write. Shared by the tests and the benchmark.
#pragma once

#include <stdint.h>

#include "engine/job/CompressionJob.h"
#include "engine/settings/CompressionSettings.h"

inline CompressionSettings settingsWith(uint8_t quality, uint8_t smoothing = 0,
                                        uint8_t betterImage = 0, uint8_t optimizeHuffman = 1,
                                        uint8_t progressive = 0, uint8_t smoothRegion = Both) {
  CompressionSettings settings;
  settings.quality = quality;
  settings.smoothing = smoothing;
  settings.betterImage = betterImage;
  settings.optimizeHuffman = optimizeHuffman;
  settings.progressive = progressive;
  settings.smoothRegion = smoothRegion;
  return settings;
}

// The same at 4:2:2: the colour at half width only.
inline CompressionSettings at422(CompressionSettings settings) {
  settings.sampling422 = 1;
  return settings;
}

// Idle, every setter, and the run's mode left to the caller.
inline void applySettings(CompressionJob& job, const CompressionSettings& settings) {
  job.setMode(RunIdle);
  job.setSettings(settings);
}
