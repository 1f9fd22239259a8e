// What each option one change away would cost, shown in the options dialog
// after every completed run: each switch toggled, smoothing 0 and ±10, and for
// an image with an alpha channel the other regions, each as its change in
// bytes and per cent beside its control ("-6.0 K (-2.0 %)"), and the SSIM of
// the current settings under "Speed:". The trials run on the sizing engine's
// workers, which post each finished trial to the dialog; a new run abandons
// them at once. Texts are shown only once every trial of a set is in. Every
// pixel key with an optimised sequential item is captured in bands and its
// items quantise it; for baseline settings the progressive switch's cost
// comes from the pixels on a run of its own, beside the other trials.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "engine/settings/SettingsTable.h"
#include "engine/sizing/ProgressiveSizeRun.h"
#include "engine/sizing/SizingRun.h"
#include "engine/sizing/WorkerPlan.h"
#include "engine/threads/PrivateMessages.h"  // WM_OPTION_COST_MEASURED

class CompressionJob;

class OptionCosts {
 public:
  OptionCosts(HWND dialog, CompressionJob& job) : dialog_(dialog), job_(job) {}
  // Abandons the trials still running: no worker outlives the dialog.
  ~OptionCosts() { cancel(); }
  OptionCosts(const OptionCosts&) = delete;
  OptionCosts& operator=(const OptionCosts&) = delete;

  // A run completed: measures the current settings (with SSIM) and every
  // change one away. A failure to start leaves the texts empty.
  void measure();
  // The same once the dialog has had no change for a moment, on the dialog's
  // timer (optionCostsTimer, answered by timerFired).
  void measureSoon();
  void timerFired();
  // A new run started: the trials are abandoned (or a set not yet started is
  // dropped) and the texts cleared. The memory of the abandoned set stays for
  // the next.
  void cancel();
  // Before Find or the curve, whose trials want the address space: the trials
  // are abandoned and their memory freed.
  void release();
  // WM_OPTION_COST_MEASURED.
  void trialMeasured(WPARAM index, LPARAM generation);

  // Where each text stands: the SSIM, smoothing's and the regions' statics
  // are made on first use; each switch's stands under it in the dialog's
  // template (its row's costId), at place firstSwitch + its row.
  enum Place : uint8_t {
    ssim,
    smoothing,
    region,
    firstSwitch,
    placeCount = firstSwitch + settingCount
  };

 private:
  struct Change {
    Place place;
    char label[16];
  };
  void addChanges(const CompressionSettings& settings);
  bool progressiveOnItsOwn(unsigned processors);
  void startTrials();
  uint64_t keptBytes() const;
  void chooseMemory(const WorkerPlan& plan);
  void showAll();
  void setText(Place place, const char* text);
  HWND textControl(Place place);

  HWND dialog_;
  CompressionJob& job_;
  bool startPending_ = false;  // measureSoon's timer is set
  LPARAM generation_ = 0;
  std::vector<SizingRequestItem> items_;  // [0] the current settings
  std::vector<Change> changes_;           // of items_[1...]
  std::vector<SizingAnswer> answers_;
  SizingSource source_;
  // Kept from one set to the next: a set then touches no fresh page, and an
  // abandoned one frees nothing, so that a change stops it at once. Replaced
  // or freed only after cancel() has joined the set's threads.
  std::unique_ptr<KeptSetMemory> kept_;
  std::unique_ptr<SizingRun> run_;
  // Sizes the last item when it is the progressive switch's, from the pixels.
  std::unique_ptr<ProgressiveSizeRun> progressive_;
  size_t answered_ = 0;
  HWND texts_[placeCount] = {};
};
