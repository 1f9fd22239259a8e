// The size and download-time readout of the options dialog as plain arithmetic
// and text, apart from any window: the size guessed from the settings before a
// run has produced anything, extrapolated from the run's progress, or exact at
// its end, and the time to download it at the chosen line speed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/settings/CompressionSettings.h"

// One entry of the "Speed:" combo box; its item data is its speedIndex.
struct LineSpeed {
  const char* comboText;
  const char* statusText;  // what the status line says after "@"
  uint32_t bitsPerSecond;  // 0: unlimited, no time at all
};

constexpr int32_t firstSpeedIndex = 1;
constexpr int32_t lineSpeedCount = 9;

// The entry of speedIndex 1..9; any other index is 9, the slowest line.
const LineSpeed& lineSpeed(int32_t speedIndex);

// What the readout is computed from: the job's counters of the current run,
// the image's raw size and the settings that the first guess looks at.
struct ReadoutInputs {
  uint32_t bytesWritten = 0;   // compressed bytes counted so far
  uint32_t bytesConsumed = 0;  // source bytes fed so far, 3 per pixel
  uint32_t rawSize = 0;        // width × height × 3
  uint32_t sampledSize = 0;    // a spread sample's prediction; 0 until there is one
  CompressionSettings settings;
  int32_t speedIndex = 3;
  // Bytes written at the start that do not grow with the image (the metadata
  // markers): counted as they are, not extrapolated.
  uint32_t fixedBytes = 0;
};

// The guess from the settings alone, before a run has counted anything.
uint32_t firstGuessSize(uint32_t rawSize, const CompressionSettings& settings);
// The size to show: exact at the end of a run (`final`), else the spread
// sample's prediction, else extrapolated from the bytes counted so far, else
// the first guess.
uint32_t readoutSize(const ReadoutInputs& inputs, bool final);
// Time to download size bytes at the line speed, rounded to the nearest second
// (halves up); 0 for "Unlimited".
uint32_t downloadSeconds(uint32_t size, int32_t speedIndex);

// The two texts of the readout: the status line (control 1049) and, for a
// final readout only, the size beside the "JPEG" label (control 1064).
struct ReadoutTexts {
  char statusLine[96];
  char finalSize[32];  // empty for an estimate, which leaves 1064 alone
};
ReadoutTexts readoutTexts(const ReadoutInputs& inputs, bool final);

// In place of both texts when a run found no room for its work.
constexpr char noRoomStatusLine[] =
    "Not enough memory to measure the size here: OK still saves the file";
constexpr char noRoomFinalSize[] = "not measured";

// The uncompressed size beside the "Original" label, in whole kilobytes; at
// least 1.
void formatRawSize(char* text, size_t capacity, uint32_t rawSize);
