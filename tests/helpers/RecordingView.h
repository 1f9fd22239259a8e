// A job view that only records what the job showed and posted, for tests of the
// engine that need no window.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "engine/JobView.h"

class RecordingView : public JobView {
 public:
  void showQuality(unsigned quality) override { qualities.push_back(quality); }
  void showSmoothing(unsigned smoothing) override { smoothings.push_back(smoothing); }
  void showSwitch(SwitchSetting which, bool on) override { switches.push_back({which, on}); }
  void showSmoothRegion(uint8_t region) override { regions.push_back(region); }
  void postStartRun() override { startRuns++; }
  void postFinishDialog(intptr_t result) override {
    finishResults.push_back(result);
    if (onFinishDialog) onFinishDialog();
  }
  // A pump is where a dialog's handlers would run: onPump stands for them.
  void pumpMessages() override {
    pumps++;
    if (onPump) onPump();
  }
  void runStarted() override { runsStarted++; }
  void runCompleted() override { runsCompleted++; }
  void showEstimate() override { estimates++; }

  // How many controls were touched, all kinds together.
  size_t controlsShown() const {
    return qualities.size() + smoothings.size() + switches.size() + regions.size();
  }

  struct Switch {
    SwitchSetting which;
    bool on;
  };
  std::function<void()> onPump;
  std::function<void()> onFinishDialog;
  std::vector<unsigned> qualities;
  std::vector<unsigned> smoothings;
  std::vector<Switch> switches;
  std::vector<uint8_t> regions;
  std::vector<intptr_t> finishResults;
  int startRuns = 0;
  int pumps = 0;
  int runsStarted = 0;
  int runsCompleted = 0;
  int estimates = 0;
};
