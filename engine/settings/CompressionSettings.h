// The six compression settings, and the preset record that carries them under a
// name. The layouts are fixed: the same 262 bytes are a preset in memory, a
// record of the preset file and the first bytes of every CompressionJob.
//
// PresetRecord: 256-byte NUL-terminated name, then quality, smoothing,
// betterImage, optimizeHuffman, progressive, smoothRegion, one byte each.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum SmoothRegion : uint8_t {
  Both = 0,  // the library's own smoothing over the whole image
  Fore = 1,  // smoothing only where the alpha channel marks the foreground
  Back = 2,  // ... or the background
};

struct CompressionSettings {
  uint8_t quality = 50;     // 0..100
  uint8_t smoothing = 10;   // 0..100
  uint8_t betterImage = 0;  // full-resolution colour sampling
  uint8_t optimizeHuffman = 1;
  uint8_t progressive = 0;
  uint8_t smoothRegion = Both;
};
static_assert(sizeof(CompressionSettings) == 6, "six contiguous bytes");

constexpr size_t presetNameSize = 256;

struct PresetRecord {
  char name[presetNameSize] = {};
  CompressionSettings settings;
};
static_assert(sizeof(PresetRecord) == 262, "a preset record is 262 bytes");
static_assert(offsetof(PresetRecord, settings) == 256, "settings follow the name");
