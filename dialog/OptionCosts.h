// What each option one change away would cost, shown in the options dialog
// after every completed run: each switch toggled, smoothing 0 and ±10, and for
// an image with an alpha channel the other regions, each as its change in
// bytes and per cent beside its control ("-6.0 K (-2.0 %)"), and the SSIM of
// the current settings under "Speed:". The trials run on the sizing engine's
// workers, which post each finished trial to the dialog; a new run abandons
// them at once, without waiting for them. Texts are shown only once every trial of a set is in.
// Every pixel key with an optimised sequential item is captured in bands and its items quantise it;
// for baseline settings the progressive switch's cost comes from the pixels on a run of its own,
// beside the other trials.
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
#include "engine/threads/RunWorker.h"

class CompressionJob;

class OptionCosts {
 public:
  OptionCosts(HWND dialog, CompressionJob& job) : dialog_(dialog), job_(job) {}
  // Abandons the trials still running and waits for every thread of the
  // costs: no worker outlives the dialog.
  ~OptionCosts() { release(); }
  OptionCosts(const OptionCosts&) = delete;
  OptionCosts& operator=(const OptionCosts&) = delete;

  // A run completed: measures the current settings (with SSIM) and every
  // change one away. A failure to start leaves the texts empty. While
  // abandoned sets still end, the dialog's costsRetryTimer calls it again.
  void measure();
  // The same once the dialog has had no change for a moment, on the dialog's
  // timer (optionCostsTimer, answered by timerFired).
  void measureSoon();
  void timerFired();
  // A new run started: the trials are asked to stop (or a set not yet
  // started is dropped) and the texts cleared, without waiting for them: the
  // set's threads end on their own, and the next measure() (or release())
  // joins them.
  void cancel();
  // Before Find or the curve, whose trials want the address space: the trials
  // are abandoned, their threads joined and their memory freed.
  void release();
  // WM_OPTION_COST_MEASURED.
  void trialMeasured(WPARAM index, LPARAM generation);
  // Sets abandoned whose threads may not have ended yet.
  size_t setsAbandoned() const { return abandoned_.size(); }

  // The most a set's transforms hold at once: the options dialog may hold a
  // batch save's memory and 400 MB more, in an address space the host shares
  // with its documents; the panes, the trials' bands and streams, the SSIM's
  // decoded image and the progressive size's capture take the rest. On 18
  // megapixels three transforms of the default sampling at once (51 MB
  // each), or Better Image's (102 MB) and one more.
  static constexpr uint64_t transformBudget = uint64_t(160) << 20;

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
  // One set of trials: everything its threads read and write, held together
  // so that an abandoned set is let go of whole while they finish.
  struct TrialSet {
    std::vector<SizingRequestItem> items;  // [0] the current settings
    std::vector<SizingAnswer> answers;
    SizingSource source;
    std::unique_ptr<SizingRun> run;
    // Sizes the last item when it is the progressive switch's, from the pixels.
    std::unique_ptr<ProgressiveSizeRun> progressive;
    void stop();
  };
  void addChanges(const CompressionSettings& settings);
  void groupByKey();
  bool progressiveOnItsOwn(unsigned processors);
  void startTrials();
  uint64_t keptBytes() const;
  void chooseMemory(const WorkerPlan& plan);
  void reapAbandoned();
  void joinAbandoned();
  void showAll();
  void setText(Place place, const char* text);
  HWND textControl(Place place);

  HWND dialog_;
  CompressionJob& job_;
  bool startPending_ = false;  // measureSoon's timer is set
  LPARAM generation_ = 0;
  std::unique_ptr<TrialSet> set_;
  // Abandoned sets whose threads may still run: joined before the kept
  // memory they use is lent again or freed. Those in reaping_ are the
  // reaper thread's until it is joined; it joins and destroys them.
  std::vector<std::unique_ptr<TrialSet>> abandoned_;
  std::vector<std::unique_ptr<TrialSet>> reaping_;
  RunWorker reaper_;
  std::vector<Change> changes_;  // of the set's items[1...]
  // Kept from one set to the next: a set then touches no fresh page, and an
  // abandoned one frees nothing, so that a change stops it at once. Replaced
  // or freed only after the sets that use it have been joined.
  std::unique_ptr<KeptSetMemory> kept_;
  size_t answered_ = 0;
  HWND texts_[placeCount] = {};
};
