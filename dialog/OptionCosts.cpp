#include "dialog/OptionCosts.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "dialog/ControlIds.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/JobSizingSource.h"
#include "engine/sizing/WorkerPlan.h"
#include "engine/transform/CapturedTransform.h"
#include "support/ErrorCodes.h"

namespace {

// The texts made at run time, their ids and rectangles in dialog units: the
// SSIM in the free space under "Speed:", smoothing's beside its box, the
// regions' under the smoothing ruler.
struct MadeText {
  int id;
  RECT rect;
};
constexpr MadeText madeTexts[OptionCosts::firstSwitch] = {
    {IDC_COST_FIRST, {329, 50, 408, 58}},
    {IDC_COST_FIRST + 4, {84, 235, 290, 243}},
    {IDC_COST_FIRST + 5, {15, 257, 290, 265}},
};

OptionCosts::Place switchPlace(size_t row) {
  return OptionCosts::Place(OptionCosts::firstSwitch + row);
}

const size_t progressiveRow =
    size_t(&settingRow(&CompressionSettings::progressive) - settingRows());

const char* regionLabels[] = {"Both", "Fore", "Back"};

// A set is started this long after the run it follows, so that a change
// made at once (the next digit typed, the slider stepped again, a fifth of a
// second apart) abandons none that had just begun. A set's trials take every
// processor as they start: beside them the dialog's thread went 20 to 45 ms
// without answering, and the next run waited for all of them to be joined
// (2 to 20 ms on 18 megapixels). The texts stay empty meanwhile.
constexpr UINT startDelayMilliseconds = 200;

// What the address space must still hold beside a set whose memory is kept:
// the job's own run, which may grow to Better Image's coefficients, and the
// host's work after the dialog.
constexpr uint64_t keepingHeadroom = uint64_t(1) << 30;

// How soon a set whose abandoned sets were still ending looks again.
constexpr UINT retryMilliseconds = 10;

std::string costText(uint32_t base, uint32_t changed) {
  const double difference = double(changed) - double(base);
  char text[48];
  snprintf(text, sizeof text, "%+.1f K (%+.1f %%)", difference / 1024.0,
           base ? 100.0 * difference / double(base) : 0.0);
  return text;
}

}  // namespace

void OptionCosts::TrialSet::stop() {
  // Both stop at once, so that their ends overlap.
  if (progressive) progressive->stop();
  if (run) run->stop();
}

void OptionCosts::addChanges(const CompressionSettings& settings) {
  std::vector<SizingRequestItem>& items = set_->items;
  auto add = [&](Place place, const char* label, CompressionSettings changed) {
    items.push_back({changed, false});
    Change change = {place, {}};
    snprintf(change.label, sizeof change.label, "%s", label);
    changes_.push_back(change);
  };
  // A switch's text is the cost of its other state, named: under a ticked
  // switch what unticking it adds or saves, so it is never read as what the
  // ticked state costs.
  CompressionSettings s = settings;
  const SettingRow* rows = settingRows();
  for (size_t i = 0; i < settingCount; i++) {
    if (rows[i].range != SettingRange::onOff || !rows[i].costId) continue;
    s.*rows[i].field ^= 1;
    const char* label = settings.*rows[i].field ? "Off: " : "On: ";
    // Better Image's box reaches 4:4:4 or, from it, 4:2:0; the combo's cost
    // is the sampling the box leaves out: 4:2:2, or 4:2:0 from 4:2:2.
    if (rows[i].field == &CompressionSettings::sampling422) {
      const bool half = colourSampling(settings) == ColourSampling::yuv422;
      setColourSampling(&s, half ? ColourSampling::yuv420 : ColourSampling::yuv422);
      label = half ? "4:2:0: " : "4:2:2: ";
    }
    setColourSampling(&s, colourSampling(s));
    add(switchPlace(i), label, s), s = settings;
  }
  const int values[] = {0, settings.smoothing - 10, settings.smoothing + 10};
  for (int i = 0; i < 3; i++) {
    const int value = values[i];
    if (value < 0 || value > 100 || value == settings.smoothing || (i > 0 && value == 0)) continue;
    char label[16];
    snprintf(label, sizeof label, "%d: ", value);
    s.smoothing = uint8_t(value), add(smoothing, label, s), s = settings;
  }
  if (!job_.mask) return;
  for (uint8_t other = Both; other <= Back; other++) {
    if (other == settings.smoothRegion) continue;
    char label[16];
    snprintf(label, sizeof label, "%s: ", regionLabels[other]);
    s.smoothRegion = other, add(region, label, s), s = settings;
  }
}

void OptionCosts::measure() {
  cancel();
  // The sets abandoned since the last lend their memory to this one once
  // they have ended; the dialog's thread does not wait for that (a
  // progressive size's scans end only with their piece of work, and the
  // reaper's frees take the process's virtual-memory lock), but comes back
  // on its timer.
  if (reaper_.started() && reaper_.finished() && !abandoned_.empty()) reapAbandoned();
  if ((reaper_.started() && !reaper_.finished()) || !abandoned_.empty()) {
    SetTimer(dialog_, costsRetryTimer, retryMilliseconds, nullptr);
    return;
  }
  joinAbandoned();
  changes_.clear();
  answered_ = 0;
  try {
    set_.reset(new TrialSet);
    const CompressionSettings settings = job_.settings();
    set_->items.push_back({settings, true});
    addChanges(settings);
    groupByKey();
    set_->answers.assign(set_->items.size(), SizingAnswer());
    set_->source = sizingSourceOf(job_, job_.mask != nullptr);
    startTrials();
  } catch (ErrorCode) {
    set_.reset();
  } catch (const std::bad_alloc&) {
    set_.reset();
  }
}

void OptionCosts::measureSoon() {
  cancel();
  startPending_ = SetTimer(dialog_, optionCostsTimer, startDelayMilliseconds, nullptr) != 0;
  // Without a timer, at once: the costs are never left out.
  if (!startPending_) measure();
}

void OptionCosts::timerFired() {
  // KillTimer leaves a WM_TIMER already queued where it is: one that comes
  // after a cancel (a run, "Find" or the curve started meanwhile) starts
  // nothing.
  if (!startPending_) return;
  startPending_ = false;
  KillTimer(dialog_, optionCostsTimer);
  // A run's worker owns the job's smoothing caches, which the trials read.
  if (!job_.running) measure();
}

// The items of one pixel key one after another, those of the current
// settings' first, each key in the order of its first item: the workers take
// them in order, and a key's capture waits for room within the budget only
// behind keys whose items are all taken (SharedTransforms.h).
void OptionCosts::groupByKey() {
  std::vector<SizingRequestItem>& items = set_->items;
  std::vector<SizingRequestItem> grouped;
  std::vector<Change> changes;
  std::vector<bool> taken(items.size(), false);
  grouped.reserve(items.size());
  changes.reserve(changes_.size());
  for (size_t first = 0; first < items.size(); first++) {
    if (taken[first]) continue;
    const PixelKey key = pixelKeyOf(items[first].settings);
    for (size_t i = first; i < items.size(); i++) {
      if (taken[i] || !(pixelKeyOf(items[i].settings) == key)) continue;
      taken[i] = true;
      grouped.push_back(items[i]);
      if (i > 0) changes.push_back(changes_[i - 1]);
    }
  }
  items.swap(grouped);
  changes_.swap(changes);
}

// With baseline settings the progressive switch's size comes from the
// pixels on a run of its own: captured in bands, quantised in place and its
// scans coded on threads, which on 18 megapixels is faster than reading the
// completed run's stream back. On one processor that only adds to a whole
// trial. The progressive change moves last, out of the trials' batch.
bool OptionCosts::progressiveOnItsOwn(unsigned processors) {
  std::vector<SizingRequestItem>& items = set_->items;
  size_t k = 0;
  while (k < changes_.size() && changes_[k].place != switchPlace(progressiveRow)) k++;
  if (processors < 2 || k == changes_.size() || !items[k + 1].settings.progressive) return false;
  std::rotate(changes_.begin() + k, changes_.begin() + k + 1, changes_.end());
  std::rotate(items.begin() + k + 1, items.begin() + k + 2, items.end());
  set_->progressive.reset(new ProgressiveSizeRun(set_->source, items.back().settings,
                                                 kept_ ? &kept_->progressive : nullptr));
  return true;
}

uint64_t OptionCosts::keptBytes() const { return kept_ ? kept_->bytesHeld() : 0; }

// The set's memory is kept for the next set only while that leaves the
// address space the job's own run and the next set's growth may need.
void OptionCosts::chooseMemory(const WorkerPlan& plan) {
  const uint64_t set = plan.workers * plan.bytesPerTrial + plan.bytesShared;
  if (plan.freeAddressSpace >= set + keepingHeadroom) {
    if (!kept_) kept_.reset(new (std::nothrow) KeptSetMemory);
  } else {
    kept_.reset();
  }
}

// Every key is captured in bands and its items quantise it, each holding only
// a band of coefficients: the set waits on its slowest item, which that
// shortens, and holds no more than the transforms the budget lets live.
void OptionCosts::startTrials() {
  const TransformSharing sharing = TransformSharing::everyKey;
  TrialSet& set = *set_;
  const WorkerPlan plan = planWorkers(set.source.shape, set.items.data(), set.items.size(), 0, 0,
                                      sharing, keptBytes(), OptionCosts::transformBudget);
  chooseMemory(plan);
  const bool onItsOwn = progressiveOnItsOwn(plan.processors);
  const size_t trials = set.items.size() - (onItsOwn ? 1 : 0);
  // The progressive size holds coefficients as one trial does.
  unsigned workers = plan.workers;
  if (onItsOwn && workers > 1 && workers <= trials) workers--;
  set.run.reset(new SizingRun(set.source, set.items.data(), set.answers.data(), trials,
                              kept_ ? &kept_->stores : nullptr, sharing,
                              OptionCosts::transformBudget));
  // The progressive size is the slowest of the set: it starts first.
  if (onItsOwn)
    set.progressive->start(plan.processors, &set.answers.back(), dialog_, WM_OPTION_COST_MEASURED,
                           WPARAM(trials), generation_);
  set.run->start(workers, dialog_, WM_OPTION_COST_MEASURED, generation_);
}

// A change must not wait for the trials: each stops at its next row or
// block, but a capture's bands and a progressive file's scans end only with
// their piece of work. The set's threads read the pixels, the mask and the
// blurred copy, which stay as they are while the job lives (the blurred copy
// is made before the first set and then only read, also by the new run), and
// write only into their set and the kept memory, which no one touches until
// they are joined.
void OptionCosts::cancel() {
  startPending_ = false;
  KillTimer(dialog_, optionCostsTimer);
  // Messages of the abandoned set still queued carry the old generation.
  generation_++;
  KillTimer(dialog_, costsRetryTimer);
  if (set_) {
    set_->stop();
    try {
      abandoned_.push_back(std::move(set_));
    } catch (const std::bad_alloc&) {
      set_.reset();  // joined here instead
    }
    reapAbandoned();
  }
  for (int place = 0; place < placeCount; place++) setText(Place(place), "");
}

// The end of a set frees tens of megabytes (its answers' streams and
// decoded images, transforms beyond the spares kept): tens of milliseconds
// that the dialog's thread leaves to a thread of its own, which joins the
// abandoned sets and destroys them. One such thread at a time; sets
// abandoned while it runs wait for the next.
void OptionCosts::reapAbandoned() {
  if (reaper_.started()) {
    if (!reaper_.finished()) return;
    reaper_.wait();
    reaping_.clear();
  }
  reaping_.swap(abandoned_);
  std::vector<std::unique_ptr<TrialSet>>* sets = &reaping_;
  try {
    reaper_.start([sets] { sets->clear(); });
  } catch (ErrorCode) {
    // Without a thread the sets wait for the next set's join.
    reaping_.swap(abandoned_);
  }
}

void OptionCosts::joinAbandoned() {
  reaper_.wait();
  reaping_.clear();
  abandoned_.clear();
}

void OptionCosts::release() {
  cancel();
  joinAbandoned();
  kept_.reset();
}

void OptionCosts::trialMeasured(WPARAM, LPARAM generation) {
  if (generation != generation_ || !set_ || !set_->run) return;
  if (++answered_ < set_->items.size()) return;
  set_->run->wait();
  if (set_->progressive) set_->progressive->wait();
  showAll();
}

void OptionCosts::showAll() {
  std::string texts[placeCount];
  const std::vector<SizingAnswer>& answers = set_->answers;
  const SizingAnswer& base = answers[0];
  if (base.state != TrialState::measured) return;
  char ssimText[32] = "";
  if (!isnan(base.ssim)) snprintf(ssimText, sizeof ssimText, "SSIM %.5f", base.ssim);
  texts[ssim] = ssimText;
  for (size_t i = 0; i < changes_.size(); i++) {
    const SizingAnswer& answer = answers[i + 1];
    if (answer.state != TrialState::measured) continue;
    std::string& text = texts[changes_[i].place];
    if (!text.empty()) text += "   ";
    text += changes_[i].label + costText(base.bytes, answer.bytes);
  }
  for (int place = 0; place < placeCount; place++) setText(Place(place), texts[place].c_str());
}

HWND OptionCosts::textControl(Place place) {
  if (texts_[place] || !IsWindow(dialog_)) return texts_[place];
  if (place >= firstSwitch) {
    texts_[place] = GetDlgItem(dialog_, settingRows()[place - firstSwitch].costId);
    return texts_[place];
  }
  RECT rect = madeTexts[place].rect;
  // Dialog units to the dialog's pixels, as its own items were placed.
  MapDialogRect(dialog_, &rect);
  texts_[place] = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, dialog_,
                                  reinterpret_cast<HMENU>(INT_PTR(madeTexts[place].id)),
                                  GetModuleHandleA(nullptr), nullptr);
  if (texts_[place])
    SendMessageA(texts_[place], WM_SETFONT, SendMessageA(dialog_, WM_GETFONT, 0, 0), FALSE);
  return texts_[place];
}

void OptionCosts::setText(Place place, const char* text) {
  // No control is made just to be emptied.
  if (!texts_[place] && !*text) return;
  const HWND control = textControl(place);
  if (!control) return;
  // Under Wine a static paints itself within WM_SETTEXT: nine texts set on
  // every change keep the dialog's thread from its input for milliseconds.
  // A text already shown costs nothing; a new one is set with redrawing off
  // and painted with the other paints, once the input has been answered.
  char shown[256];
  const int length = GetWindowTextA(control, shown, sizeof shown);
  if (length < int(sizeof shown) - 1 && strcmp(shown, text) == 0) return;
  SendMessageA(control, WM_SETREDRAW, FALSE, 0);
  SetWindowTextA(control, text);
  SendMessageA(control, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(control, nullptr, TRUE);
}
