// The settings the benchmark saves with: quality 75 with the default 2x2
// luminance sampling, once with the module's other defaults and then down the
// library's other paths; full-resolution colour as the one sampling apart.
#pragma once

#include "engine/CompressionSettings.h"
#include "helpers/SettingsCases.h"

struct NamedSettings {
  const char* name;
  CompressionSettings settings;
};

inline CompressionSettings q75Defaults() {
  CompressionSettings settings;
  settings.quality = 75;
  return settings;
}

const NamedSettings benchSettingsCases[] = {
    {"q75 s10 huffman (defaults)", q75Defaults()},
    {"q75 s0 huffman", settingsWith(75, 0, 0, 1, 0)},
    {"q75 s0 plain huffman", settingsWith(75, 0, 0, 0, 0)},
    {"q75 s0 progressive", settingsWith(75, 0, 0, 1, 1)},
    {"q75 s0 better image", settingsWith(75, 0, 1, 1, 0)},
};
