// A job view that costs what the options dialog costs under Wine: it pumps a
// real (empty) message queue and sets the text of real static controls of a
// hidden window for every estimate and the final readout. It times the gaps
// between its pumps, from the start of a run to its end, by the part of the run that
// each gap ends in (KESTREL_BENCH_GAPS=1 lists those over 1.5 ms on stderr).
#pragma once

#include <stdint.h>
#include <windows.h>

#include <vector>

#include "dialog/EstimateThrottle.h"
#include "engine/JobView.h"

class CompressionJob;

// Where in a run a gap between two pumps ends.
enum class RunPart { rows, finishing, end, count };

struct GapFigures {
  double longest = 0;  // seconds
  int overLimit = 0;   // gaps of 2 ms or more
};

// What the view does at a pump and an estimate: all of it, the pumps alone,
// or neither (the engine's own cost).
enum class ViewCost { pumpsAndTexts, pumps, none };

class BenchView : public JobView {
 public:
  BenchView(CompressionJob& job, ViewCost cost);
  ~BenchView();
  BenchView(const BenchView&) = delete;
  BenchView& operator=(const BenchView&) = delete;

  // Bracket one run: the gaps count from begin to the first pump and from the
  // last pump to end.
  void begin();
  void end();

  void showQuality(unsigned) override {}
  void showSmoothing(unsigned) override {}
  void showSwitch(SwitchSetting, bool) override {}
  void showSmoothRegion(uint8_t) override {}
  void postStartRun() override {}
  void postFinishDialog(intptr_t) override {}
  void pumpMessages() override;
  void runStarted() override;
  void runCompleted() override;
  void showEstimate() override;

  // What the last run saw.
  int pumps = 0;
  int estimates = 0;
  double pumpSeconds = 0;  // inside pumpMessages
  double textSeconds = 0;  // setting control texts
  double longestText = 0;  // the longest single text
  GapFigures gaps[int(RunPart::count)];

 private:
  RunPart currentPart() const;
  void noteGap(double now);
  void setText(HWND control, const char* text);
  void writeEstimate();

  CompressionJob& job_;
  ViewCost cost_;
  HWND window_ = nullptr;
  HWND status_ = nullptr;
  HWND finalSize_ = nullptr;
  EstimateThrottle estimateThrottle_;
  HWND find_ = nullptr;
  double lastPumpEnd_ = 0;
};

const char* runPartName(RunPart part);
