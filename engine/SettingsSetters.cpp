// The six setters through which every setting of a job changes: they clamp,
// ignore a value already in force, store, mark the smoothed source stale where
// it depends on the value, ask for a new estimate and, while the options dialog
// is open, bring its controls into line.
#include <stdio.h>
#include <stdlib.h>

#include "engine/CompressionJob.h"
#include "engine/OptionsControls.h"
#include "engine/PrivateMessages.h"

namespace {

constexpr unsigned maxPercent = 100;

// Values above 100 as unsigned numbers, negative ones included, become 100.
uint8_t clampPercent(unsigned value) {
  return static_cast<uint8_t>(value > maxPercent ? maxPercent : value);
}

// Rewrites an edit box with value unless its text already reads as that value,
// so that a typed "150" that was clamped to an unchanged 100 stays as typed.
void showNumber(HWND dialog, int editId, unsigned value) {
  char text[10] = {};
  GetDlgItemTextA(dialog, editId, text, sizeof text);
  if (strtol(text, nullptr, 10) == long(value)) return;
  snprintf(text, sizeof text, "%u", value);
  SetDlgItemTextA(dialog, editId, text);
}

}  // namespace

void CompressionJob::setQuality(unsigned value) {
  const uint8_t quality = clampPercent(value);
  if (quality == preset.settings.quality) return;
  preset.settings.quality = quality;
  requestRun();
  if (dialogWindow && mode == RunDialog) showNumber(dialogWindow, qualityEditId, quality);
}

void CompressionJob::setSmoothing(unsigned value) {
  const uint8_t smoothing = clampPercent(value);
  if (smoothing == preset.settings.smoothing) return;
  smoothedStale = 1;
  preset.settings.smoothing = smoothing;
  requestRun();
  if (dialogWindow && mode == RunDialog) showNumber(dialogWindow, smoothingEditId, smoothing);
}

void CompressionJob::setSwitch(uint8_t& setting, uint8_t on, int boxId) {
  if (on == setting) return;
  setting = on;
  requestRun();
  if (dialogWindow) CheckDlgButton(dialogWindow, boxId, on ? BST_CHECKED : BST_UNCHECKED);
}

void CompressionJob::setOptimizeHuffman(uint8_t on) {
  setSwitch(preset.settings.optimizeHuffman, on, huffmanBoxId);
}

void CompressionJob::setBetterImage(uint8_t on) {
  setSwitch(preset.settings.betterImage, on, betterImageBoxId);
}

void CompressionJob::setProgressive(uint8_t on) {
  setSwitch(preset.settings.progressive, on, progressiveBoxId);
}

void CompressionJob::setSmoothRegion(int region) {
  if (region != Both && region != Fore && region != Back) region = Both;
  // Without an alpha channel there is no region to confine smoothing to.
  if (!mask) region = Both;
  if (region == preset.settings.smoothRegion) return;
  smoothedStale = 1;
  preset.settings.smoothRegion = static_cast<uint8_t>(region);
  requestRun();
  if (!dialogWindow) return;
  CheckDlgButton(dialogWindow, bothButtonId, region == Both ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialogWindow, foreButtonId, region == Fore ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialogWindow, backButtonId, region == Back ? BST_CHECKED : BST_UNCHECKED);
}

void CompressionJob::requestRun() {
  if (mode != RunDialog) return;
  // A run in progress notices the flag between slices and starts again itself.
  if (running) {
    restartPending = 1;
  } else {
    postStartRun();
  }
}

void CompressionJob::postStartRun() {
  // Without a window the message would go to the thread's queue, where no one
  // answers it.
  if (dialogWindow) PostMessageA(dialogWindow, WM_START_RUN, 0, 0);
}

void CompressionJob::applyPreset(const PresetRecord& record) {
  const CompressionSettings& wanted = record.settings;
  setQuality(wanted.quality);
  setSmoothing(wanted.smoothing);
  setOptimizeHuffman(wanted.optimizeHuffman);
  setBetterImage(wanted.betterImage);
  setProgressive(wanted.progressive);
  setSmoothRegion(wanted.smoothRegion);
}

void CompressionJob::selectPreset(unsigned index) {
  if (presets && index < presets->count()) applyPreset(*presetAt(*presets, index));
}
