// The options dialog's side of the job's view: the settings shown on the
// dialog's controls, the private messages posted to its window, and the
// thread's queue emptied for the run.
#pragma once

#include <windows.h>

#include "engine/JobView.h"

class DialogView : public JobView {
 public:
  explicit DialogView(HWND dialog) : dialog_(dialog) {}
  virtual ~DialogView() = default;
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;

  HWND window() const { return dialog_; }

  void showQuality(unsigned quality) override;
  void showSmoothing(unsigned smoothing) override;
  void showSwitch(SwitchSetting which, bool on) override;
  void showSmoothRegion(uint8_t region) override;

  void postStartRun() override;
  void postFinishDialog(intptr_t result) override;
  void pumpMessages() override;

  void runStarted() override;
  void runCompleted() override;
  void showEstimate() override {}

  PixelTarget tileTarget() override { return PixelTarget{nullptr, 0, 0, 0}; }
  void showTile(uint32_t, uint32_t, uint32_t, uint32_t) override {}

 private:
  HWND dialog_;
};
