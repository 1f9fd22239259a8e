// The setters through which every setting of a job changes: each clamps by its
// row of the settings table, ignores a value already in force, stores, marks
// the smoothed source stale where it depends on the value, asks for a new
// estimate and, while the options dialog is open, brings its controls into
// line.
#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"

void CompressionJob::set(const SettingRow& row, unsigned value) {
  uint8_t wanted = clampedValue(row, value);
  // Without an alpha channel there is no region to confine smoothing to.
  if (row.range == SettingRange::region && !mask) wanted = Both;
  uint8_t& setting = current.*row.field;
  if (wanted == setting) return;
  if (row.smoothsRegions) smoothedStale = 1;
  setting = wanted;
  requestRun();
  // One sampling at a time: 4:4:4 takes 4:2:2's place, and 4:2:2 unticks
  // Better Image.
  if (wanted && row.field == &CompressionSettings::betterImage)
    set(settingRow(&CompressionSettings::sampling422), 0);
  if (wanted && row.field == &CompressionSettings::sampling422)
    set(settingRow(&CompressionSettings::betterImage), 0);
  if (!view) return;
  // The numbers follow only in the dialog's own mode: the target search
  // moves the quality in RunMeasure without touching the controls.
  if (row.field == &CompressionSettings::quality) {
    if (mode == RunDialog) view->showQuality(wanted);
  } else if (row.field == &CompressionSettings::smoothing) {
    if (mode == RunDialog) view->showSmoothing(wanted);
  } else if (row.range == SettingRange::region) {
    view->showSmoothRegion(wanted);
  } else {
    view->showSwitch(row, wanted != 0);
  }
}

void CompressionJob::setQuality(unsigned value) {
  set(settingRow(&CompressionSettings::quality), value);
}

void CompressionJob::setSmoothing(unsigned value) {
  set(settingRow(&CompressionSettings::smoothing), value);
}

void CompressionJob::setOptimizeHuffman(uint8_t on) {
  set(settingRow(&CompressionSettings::optimizeHuffman), on);
}

void CompressionJob::setBetterImage(uint8_t on) {
  set(settingRow(&CompressionSettings::betterImage), on);
}

void CompressionJob::setProgressive(uint8_t on) {
  set(settingRow(&CompressionSettings::progressive), on);
}

void CompressionJob::setSmallerFile(uint8_t on) {
  set(settingRow(&CompressionSettings::smallerFile), on);
}

void CompressionJob::setSampling422(uint8_t on) {
  set(settingRow(&CompressionSettings::sampling422), on);
}

// A negative region, as an unsigned number, is out of range like any other.
void CompressionJob::setSmoothRegion(int region) {
  set(settingRow(&CompressionSettings::smoothRegion), static_cast<unsigned>(region));
}

void CompressionJob::setSettings(const CompressionSettings& settings) {
  const SettingRow* rows = settingRows();
  CompressionSettings wanted = settings;
  setColourSampling(&wanted, colourSampling(settings));
  for (size_t i = 0; i < settingCount; i++) set(rows[i], wanted.*rows[i].field);
}

void CompressionJob::requestRun() {
  if (mode != RunDialog) return;
  retriedForMemory_ = 0;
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
  setSettings(withPresetSettings(current, record.settings));
}

void CompressionJob::selectPreset(unsigned index) {
  if (presets && index < presets->count()) applyPreset(*presets->at(index));
}
