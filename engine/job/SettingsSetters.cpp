// The setters through which every setting of a job changes: they clamp,
// ignore a value already in force, store, mark the smoothed source stale where
// it depends on the value, ask for a new estimate and, while the options dialog
// is open, bring its controls into line.
#include "engine/job/CompressionJob.h"

namespace {

constexpr unsigned maxPercent = 100;

// Values above 100 as unsigned numbers, negative ones included, become 100.
uint8_t clampPercent(unsigned value) {
  return static_cast<uint8_t>(value > maxPercent ? maxPercent : value);
}

}  // namespace

void CompressionJob::setQuality(unsigned value) {
  const uint8_t quality = clampPercent(value);
  if (quality == current.quality) return;
  current.quality = quality;
  requestRun();
  if (view && mode == RunDialog) view->showQuality(quality);
}

void CompressionJob::setSmoothing(unsigned value) {
  const uint8_t smoothing = clampPercent(value);
  if (smoothing == current.smoothing) return;
  smoothedStale = 1;
  current.smoothing = smoothing;
  requestRun();
  if (view && mode == RunDialog) view->showSmoothing(smoothing);
}

void CompressionJob::setSwitch(uint8_t& setting, uint8_t on, SwitchSetting which) {
  if (on == setting) return;
  setting = on;
  requestRun();
  if (view) view->showSwitch(which, on != 0);
}

void CompressionJob::setOptimizeHuffman(uint8_t on) {
  setSwitch(current.optimizeHuffman, on, SwitchSetting::optimizeHuffman);
}

void CompressionJob::setBetterImage(uint8_t on) {
  setSwitch(current.betterImage, on, SwitchSetting::betterImage);
}

void CompressionJob::setProgressive(uint8_t on) {
  setSwitch(current.progressive, on, SwitchSetting::progressive);
}

void CompressionJob::setSmallerFile(uint8_t on) {
  setSwitch(current.smallerFile, on, SwitchSetting::smallerFile);
}

void CompressionJob::setSmoothRegion(int region) {
  if (region != Both && region != Fore && region != Back) region = Both;
  // Without an alpha channel there is no region to confine smoothing to.
  if (!mask) region = Both;
  if (region == current.smoothRegion) return;
  smoothedStale = 1;
  current.smoothRegion = static_cast<uint8_t>(region);
  requestRun();
  if (view) view->showSmoothRegion(current.smoothRegion);
}

void CompressionJob::requestRun() {
  if (mode != RunDialog) return;
  // A run in progress is asked to stop at its next row; its end posts the
  // restart, one however many changes came meanwhile.
  if (running) {
    restartPending = 1;
    if (dialogRun_) dialogRun_->requestStop(RunStop::restart);
  } else {
    postStartRun();
  }
}

void CompressionJob::postStartRun() {
  if (view) view->postStartRun();
}

void CompressionJob::applyPreset(const PresetRecord& record) {
  const PresetSettings& wanted = record.settings;
  setQuality(wanted.quality);
  setSmoothing(wanted.smoothing);
  setOptimizeHuffman(wanted.optimizeHuffman);
  setBetterImage(wanted.betterImage);
  setProgressive(wanted.progressive);
  setSmoothRegion(wanted.smoothRegion);
}

void CompressionJob::selectPreset(unsigned index) {
  if (presets && index < presets->count()) applyPreset(*presets->at(index));
}
