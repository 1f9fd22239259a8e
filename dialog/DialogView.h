// The options dialog's side of the job's view: the settings shown on the
// dialog's controls, the size readout, the private messages posted to its
// window and the worker's posts to it, and the preview tiles.
#pragma once

#include <windows.h>

#include "dialog/EstimateThrottle.h"
#include "dialog/OptionCosts.h"
#include "engine/job/JobView.h"

class CompressionJob;
class PreviewPanes;
class ScaleSlider;

class DialogView : public JobView {
 public:
  // The readout reads the job's counters and settings.
  DialogView(HWND dialog, CompressionJob& job) : dialog_(dialog), job_(job), costs_(dialog, job) {}
  virtual ~DialogView() = default;
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;

  HWND window() const { return dialog_; }
  // The costs of the options one change away, measured after each run.
  OptionCosts& costs() { return costs_; }
  // The dialog's custom controls, once built; each may be none. Detached (all
  // none) before they are destroyed.
  void attachControls(ScaleSlider* qualitySlider, ScaleSlider* smoothingSlider,
                      PreviewPanes* panes);

  void showQuality(unsigned quality) override;
  void showSmoothing(unsigned smoothing) override;
  void showSwitch(const SettingRow& row, bool on) override;
  void showSmoothRegion(uint8_t region) override;

  void postStartRun() override;
  void postFinishDialog(intptr_t result) override;
  // Posts WM_RUN_PROGRESS and WM_RUN_ENDED to the dialog's window.
  RunPoster runPoster() override;

  // A run's start and a posted start both mean the settings may have changed:
  // the panes bring their tiles up to date.
  void runStarting() override;
  void runStarted() override;
  void runCompleted() override;
  void freeKeptMemory() override;
  void runFoundNoRoom() override;
  // While a dialog run is on, at most ten times a second; otherwise every time.
  void showEstimate() override;

  // The status line (1049) as an estimate, or complete with the download time
  // and the size beside "JPEG" (1064) when `final`.
  void updateReadout(bool final);

  // Before a modal box over the dialog (Find's progress, the curve): the
  // focus on the quality box, which shows the quality they choose. The
  // dialog gives the focus back, when it is active again, to the control
  // that had it before the box; the button pressed would be disabled by
  // then, by the run the choice starts, and the dialog left with no focus.
  void focusQualityBox();
  // After such a box: the focus on the quality box when the dialog is
  // active and no enabled control has it.
  void keepFocusOnLiveControl();

 private:
  // Disables the control, moving the focus to the quality box first if it has it.
  void disableKeepingFocus(int id);
  // The text last written into a static control; unknown until written once.
  struct ShownText {
    bool known = false;
    char text[96] = {};
  };
  // Setting a static's text is slow next to the estimate that refreshes it
  // every 4096 bytes: a text already shown is not written again.
  void setTextOnce(int id, const char* text, ShownText& shown);
  void giveFileToPanes();

  HWND dialog_;
  CompressionJob& job_;
  ScaleSlider* qualitySlider_ = nullptr;
  ScaleSlider* smoothingSlider_ = nullptr;
  PreviewPanes* panes_ = nullptr;
  ShownText statusShown_;
  ShownText finalSizeShown_;
  EstimateThrottle estimateThrottle_;
  OptionCosts costs_;
};
