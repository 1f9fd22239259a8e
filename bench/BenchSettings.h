// The settings the benchmark saves with: quality 75 with the default 2x2
// luminance sampling, once with the module's other defaults and then down the
// library's other paths; full-resolution colour as the one sampling apart.
#pragma once

#include "engine/CompressionSettings.h"

struct NamedSettings {
  const char* name;
  CompressionSettings settings;
};

inline CompressionSettings benchSettings(uint8_t quality, uint8_t smoothing, uint8_t betterImage,
                                         uint8_t optimizeHuffman, uint8_t progressive,
                                         uint8_t smoothRegion = Both) {
  CompressionSettings settings;
  settings.quality = quality;
  settings.smoothing = smoothing;
  settings.betterImage = betterImage;
  settings.optimizeHuffman = optimizeHuffman;
  settings.progressive = progressive;
  settings.smoothRegion = smoothRegion;
  return settings;
}

inline CompressionSettings q75Defaults() {
  CompressionSettings settings;
  settings.quality = 75;
  return settings;
}

const NamedSettings benchSettingsCases[] = {
    {"q75 s10 huffman (defaults)", q75Defaults()},
    {"q75 s0 huffman", benchSettings(75, 0, 0, 1, 0)},
    {"q75 s0 plain huffman", benchSettings(75, 0, 0, 0, 0)},
    {"q75 s0 progressive", benchSettings(75, 0, 0, 1, 1)},
    {"q75 s0 better image", benchSettings(75, 0, 1, 1, 0)},
};
