// The settings the benchmark saves with: quality 75 with the default 2x2
// luminance sampling, once with the module's other defaults and then down the
// library's other paths; full-resolution colour as the one sampling apart.
#pragma once

#include "engine/settings/CompressionSettings.h"
#include "helpers/JpegEncode.h"
#include "helpers/SettingsCases.h"

// The module's settings and what they mean to plain libjpeg: quality with the
// baseline tables, the smoothing factor (0 where region smoothing takes over),
// 1 × 1 sampling of the first component, the simple progression, optimised
// Huffman codes.
struct NamedSettings {
  const char* name;
  CompressionSettings settings;
  LibraryParameters library;
};

// What a run's settings ask of plain libjpeg, for the lines that read them
// back from a run: every sampling with its own factors.
inline LibraryParameters libraryParametersOf(const CompressionSettings& settings) {
  return {settings.quality,
          settings.smoothing,
          settings.betterImage != 0,
          settings.progressive != 0,
          settings.optimizeHuffman != 0,
          !settings.betterImage && settings.sampling422};
}

inline CompressionSettings q75Defaults() {
  CompressionSettings settings;
  settings.quality = 75;
  return settings;
}

const NamedSettings benchSettingsCases[] = {
    {"q75 s10 huffman (defaults)", q75Defaults(), {75, 10, false, false, true}},
    {"q75 s0 huffman", settingsWith(75, 0, 0, 1, 0), {75, 0, false, false, true}},
    {"q75 s0 plain huffman", settingsWith(75, 0, 0, 0, 0), {75, 0, false, false, false}},
    {"q75 s0 progressive", settingsWith(75, 0, 0, 1, 1), {75, 0, false, true, true}},
    {"q75 s0 better image", settingsWith(75, 0, 1, 1, 0), {75, 0, true, false, true}},
};
