// The compression settings of a job, and the preset record that carries six of
// them under a name. The preset record's layout is fixed: it is a record of the
// preset file byte for byte. The job's settings are free to grow; a preset
// carries only the six that shape the look and leaves the others alone. Every
// setting's range, default and places are rows of engine/settings/SettingsTable.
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
  uint8_t smallerFile = 0;  // the tuned coding: fewer bytes for the same look
  uint8_t sampling422 = 0;  // colour at half width only (4:2:2), when betterImage is off
};

// The six settings of a preset, in the order of the preset file.
struct PresetSettings {
  uint8_t quality = 50;
  uint8_t smoothing = 10;
  uint8_t betterImage = 0;
  uint8_t optimizeHuffman = 1;
  uint8_t progressive = 0;
  uint8_t smoothRegion = Both;
};
static_assert(sizeof(PresetSettings) == 6, "six contiguous bytes");

constexpr size_t presetNameSize = 256;

struct PresetRecord {
  char name[presetNameSize] = {};
  PresetSettings settings;
};
static_assert(sizeof(PresetRecord) == 262, "a preset record is 262 bytes");
static_assert(offsetof(PresetRecord, settings) == 256, "settings follow the name");
