#include "dialog/TargetSearchDialog.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <new>
#include <vector>

#include "dialog/ControlIds.h"
#include "dialog/MessagePump.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/JobSizingSource.h"
#include "engine/sizing/SizingRun.h"
#include "engine/sizing/WorkerPlan.h"
#include "engine/threads/PrivateMessages.h"
#include "resources/ResourceIds.h"
#include "support/ErrorCodes.h"
#include "support/PromptClose.h"

namespace {

constexpr uint32_t bytesPerK = 1024;
// Larger targets would wrap when multiplied by 1024.
constexpr long mostKilobytes = long(UINT32_MAX / bytesPerK);
// The box holds at most 4 digits, but its text is read with room for 10.
constexpr int targetTextChars = 10;

constexpr INT_PTR progressSearched = 1;
// WM_TARGET_TRIAL_MEASURED's wParam when the caption follows on to the next
// finished trial rather than telling of a new one.
constexpr WPARAM followOnPost = ~WPARAM(0);
constexpr INT_PTR progressRunFailed = 2;

// The search served by the open progress dialog.
TargetSearchDialog* activeSearch = nullptr;

// Dialog 137's procedure.
INT_PTR CALLBACK targetProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      activeSearch = reinterpret_cast<TargetSearchDialog*>(lParam);
      PostMessageA(window, WM_START_RUN, 0, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDCANCEL) return FALSE;
      if (activeSearch) activeSearch->cancel();
      return TRUE;
    case WM_TARGET_TRIAL_MEASURED:
      if (activeSearch) activeSearch->trialMeasured(wParam, lParam);
      return TRUE;
    case WM_START_RUN: {
      INT_PTR result = progressSearched;
      try {
        if (activeSearch) activeSearch->search(window);
      } catch (ErrorCode code) {
        result = progressRunFailed;
        if (activeSearch) activeSearch->failure = code;
      }
      endDialogPromptly(window, result);
      return TRUE;
    }
    default: return FALSE;
  }
}

// The target box's text as bytes: its decimal value in K (leading blanks and a
// sign allowed), at least 1 K, and at most what 32 bits hold.
uint32_t targetBytesFromText(const char* text) {
  long kilobytes = strtol(text, nullptr, 10);
  if (kilobytes < 1) kilobytes = 1;
  if (kilobytes > mostKilobytes) kilobytes = mostKilobytes;
  return uint32_t(kilobytes) * bytesPerK;
}

}  // namespace

void findTargetSize(CompressionJob& job, HWND dialog) {
  TargetSearchDialog search(job);
  search.findTargetSize(dialog);
}

void TargetSearchDialog::findTargetSize(HWND dialog) {
  CompressionJob& job = *engine.job;
  // A measuring run must never start under a dialog run on the stack: "Find"
  // is disabled while one runs, and ignored if it gets through.
  if (job.running) return;
  const unsigned qualityBefore = job.settings().quality;
  job.setMode(RunMeasure);
  mainDialog = dialog;
  progressDialog = nullptr;
  char text[targetTextChars + 1] = {};
  GetDlgItemTextA(dialog, IDC_TARGET_EDIT, text, sizeof text);
  engine.begin(targetBytesFromText(text));
  atMost = IsDlgButtonChecked(dialog, IDC_FIND_AT_MOST) == BST_CHECKED;
  progressResult = DialogBoxParamA(job.instance, MAKEINTRESOURCEA(IDD_TARGET_PROGRESS), mainDialog,
                                   targetProgressProc, reinterpret_cast<LPARAM>(this));
  activeSearch = nullptr;
  progressDialog = nullptr;
  job.setMode(RunDialog);
  // Without the progress dialog no trial was made, and a trial that failed
  // found nothing: either way the dialog keeps the quality it had, rather than
  // showing the failed trial's as if it were the answer.
  if (progressResult != progressSearched) engine.cancel();
  applyResult(qualityBefore);
  // Even one worker had no room for a trial: the user is told why nothing
  // changed, rather than left to wonder.
  if (progressResult == progressRunFailed && failure == errNoMemory)
    MessageBoxA(dialog,
                "Find could not measure the qualities: there is not enough memory for a trial "
                "of an image this large. The quality stays as it was.",
                "Find", MB_OK | MB_ICONEXCLAMATION);
}

void TargetSearchDialog::applyResult(unsigned qualityBefore) {
  CompressionJob& job = *engine.job;
  unsigned quality = engine.cancelled ? qualityBefore : qualityOfTargetIndex(engine.probe);
  if (!engine.cancelled && atMost) {
    const int32_t index = atMostTargetIndex(engine, engine.outcome);
    // Even quality 0 is above the limit: nothing meets it, and the dialog
    // keeps its quality rather than show one that breaks the limit.
    if (index == targetIndexBelowAll) MessageBeep(MB_ICONEXCLAMATION);
    quality = index == targetIndexBelowAll ? qualityBefore : qualityOfTargetIndex(index);
  }
  // Another value first, so that the second call always changes the quality:
  // in RunDialog that brings the box and the slider into line and restarts
  // the estimate.
  job.setQuality(quality == 0 ? 1 : 0);
  job.setQuality(quality);
}

void TargetSearchDialog::search(HWND progress) {
  progressDialog = progress;
  CompressionJob& job = *engine.job;
  const SizingSource source = sizingSourceOf(job, job.settings().smoothRegion != Both);
  SizingRequestItem item;
  item.settings = job.settings();
  const WorkerPlan plan = planWorkers(source.shape, &item, 7, 0);
  // The workers' coefficients stay put from round to round.
  std::unique_ptr<WorkerStores> stores(new (std::nothrow) WorkerStores);
  if (!stores) throw errNoMemory;
  finished_ = TargetProbeTable();
  captionsShown_ = progressCalls_ = 0;
  unsigned workers = plan.workers;
  engine.searchInRounds(*this, int(plan.workers),
                        [&](const unsigned* qualities, int count, uint32_t* sizes) {
                          try {
                            return measureRound(source, qualities, count, sizes, workers, *stores);
                          } catch (ErrorCode code) {
                            // The plan is an estimate; the room a trial finds is not. Before
                            // the search counts as failed, its round is measured once more on
                            // one worker, with the other workers' coefficients given back.
                            if (code != errNoMemory || workers == 1) throw;
                            workers = 1;
                            stores.reset(new (std::nothrow) WorkerStores);
                            if (!stores) throw errNoMemory;
                            return measureRound(source, qualities, count, sizes, workers, *stores);
                          }
                        });
}

bool TargetSearchDialog::measureRound(const SizingSource& source, const unsigned* qualities,
                                      int count, uint32_t* sizes, unsigned workers,
                                      WorkerStores& stores) {
  std::vector<SizingRequestItem> items(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    items[i].settings = engine.job->settings();
    items[i].settings.quality = uint8_t(qualities[i]);
  }
  std::vector<SizingAnswer> answers(static_cast<size_t>(count));
  running_ = {qualities, answers.data(), count, running_.number + 1};
  followOnPending_ = false;
  SizingRun run(source, items.data(), answers.data(), size_t(count), &stores);
  run.start(workers, progressDialog, WM_TARGET_TRIAL_MEASURED, running_.number);
  for (bool ended = false; !ended;) {
    HANDLE finished = run.finishedEvent();
    MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_ALLINPUT);
    // Every post comes before the run's end is signalled: once it is, this
    // pass takes the last trials' posts.
    ended = run.finished();
    // A WM_QUIT ends the search as "Cancel" does; the quit stays queued.
    if (!dispatchWaitingMessages()) engine.cancel();
    if (engine.cancelled) {
      run.abandon();
      running_.count = 0;
      return false;
    }
  }
  run.wait();
  running_.count = 0;
  for (int i = 0; i < count; i++) {
    if (answers[i].state != TrialState::measured)
      throw answers[i].error ? answers[i].error : errGeneric;
    sizes[i] = answers[i].bytes;
  }
  return true;
}

void TargetSearchDialog::showCaption(double percent) {
  // The line inside the box first: whoever reads the caption finds it current.
  char line[16];
  snprintf(line, sizeof line, "%.0f%c", percent, '%');
  SetDlgItemTextA(progressDialog, IDC_TARGET_PERCENT, line);
  char caption[64];
  snprintf(caption, sizeof caption, "Targeting File Size : %3.0f%c", percent, '%');
  SetWindowTextA(progressDialog, caption);
}

void TargetSearchDialog::showProgress(double scale, double logSpan) {
  if (++progressCalls_ > captionsShown_) {
    captionsShown_ = progressCalls_;
    shownProbe = engine.probe;
    showCaption(100 - logSpan * scale);
  }
  dispatchWaitingMessages();
}

void TargetSearchDialog::trialMeasured(WPARAM index, LPARAM round) {
  // A post of an earlier round, or one that came after a cancel, is stale.
  if (round != running_.number || engine.cancelled) return;
  if (index == followOnPost) {
    followOnPending_ = false;
    followFinishedTrials();
    return;
  }
  if (index >= WPARAM(running_.count)) return;
  const SizingAnswer& answer = running_.answers[index];
  if (answer.state != TrialState::measured) return;
  finished_.file(running_.qualities[index], answer.bytes);
  // The caption moves on in posts of its own, queued behind whatever came
  // first ("Cancel" among them).
  postFollowOn();
}

void TargetSearchDialog::postFollowOn() {
  if (followOnPending_) return;
  followOnPending_ =
      PostMessageA(progressDialog, WM_TARGET_TRIAL_MEASURED, followOnPost, running_.number) != 0;
}

// The sequential search replayed over the finished trials, with the same
// progress figure as the engine's: the first trial not shown yet gets its
// caption, and another post follows on with the next, so that a "Cancel"
// clicked meanwhile is seen first, as between the engine's own captions.
void TargetSearchDialog::followFinishedTrials() {
  const double scale = 100.0 / log(double(targetIndexAboveAll));
  TargetBracket bracket;
  bracket.targetBytes = engine.targetBytes;
  TargetOutcome outcome;
  int replayed = 0;
  replayTargetSearch(bracket, finished_, &outcome, [&](const TargetBracket& after) {
    if (++replayed <= captionsShown_) return true;
    captionsShown_ = replayed;
    shownProbe = after.probe;
    showCaption(100 - log(double(after.upper - after.lower)) * scale);
    postFollowOn();
    return false;
  });
}
