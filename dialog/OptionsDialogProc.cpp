// The options dialog's procedure: a table of the messages it answers, each
// with a short handler that finds the dialog's state through its window.
//
// What runs where: the whole-image compression runs on the job's worker
// thread; this thread stays in the dialog's own modal loop, where the
// worker's posts (WM_RUN_PROGRESS, WM_RUN_ENDED) and the option costs'
// finished trials arrive among the user's input, and the JPEG pane renders the
// tiles it shows in short batches of its own (WM_RENDER_TILES, answered by the
// pane's window).
#include "dialog/OptionsDialogProc.h"

#include "dialog/DialogCommands.h"
#include "dialog/OptionsDialogState.h"
#include "engine/job/CompressionJob.h"
#include "engine/threads/PrivateMessages.h"
#include "support/ErrorCodes.h"
#include "support/PromptClose.h"

namespace {

// A handler answers what the dialog procedure returns for its message.
typedef INT_PTR (*MessageHandler)(HWND window, WPARAM wParam, LPARAM lParam);

INT_PTR onInitDialog(HWND window, WPARAM, LPARAM lParam) {
  auto* job = reinterpret_cast<CompressionJob*>(lParam);
  try {
    initDialog(*job, window);
  } catch (ErrorCode) {
    endDialogPromptly(window, dialogFailed);
    return TRUE;
  }
  job->postStartRun();
  return TRUE;
}

// The sliders draw straight onto the dialog, outside any paint DC: the
// background is erased and the update region validated first, or the erase
// that the default processing would do afterwards wipes them out.
INT_PTR onPaint(HWND window, WPARAM, LPARAM) {
  PAINTSTRUCT paint;
  if (BeginPaint(window, &paint)) EndPaint(window, &paint);
  OptionsDialogState* state = dialogStateOf(window);
  if (state) {
    if (state->qualitySlider) state->qualitySlider->paint();
    if (state->smoothingSlider) state->smoothingSlider->paint();
  }
  return TRUE;
}

// The quality slider first; the smoothing slider only when the quality slider
// did not take the message. A slider that moved sets its setting.
INT_PTR passToSliders(HWND window, bool (ScaleSlider::*handle)(LPARAM), LPARAM lParam) {
  OptionsDialogState* state = dialogStateOf(window);
  if (!state || !state->qualitySlider || !state->smoothingSlider) return TRUE;
  // A copy of the original's coefficients has no quality or smoothing.
  if (state->job.lossless) return TRUE;
  if ((*state->qualitySlider.*handle)(lParam)) {
    state->job.setQuality(unsigned(state->qualitySlider->value()));
  } else if ((*state->smoothingSlider.*handle)(lParam)) {
    state->job.setSmoothing(unsigned(state->smoothingSlider->value()));
  }
  return TRUE;
}

INT_PTR onMouseMove(HWND window, WPARAM, LPARAM lParam) {
  return passToSliders(window, &ScaleSlider::mouseMove, lParam);
}

INT_PTR onButtonDown(HWND window, WPARAM, LPARAM lParam) {
  return passToSliders(window, &ScaleSlider::mouseDown, lParam);
}

INT_PTR onButtonUp(HWND window, WPARAM, LPARAM lParam) {
  return passToSliders(window, &ScaleSlider::mouseUp, lParam);
}

INT_PTR onCommand(HWND window, WPARAM wParam, LPARAM) {
  return handleDialogCommand(dialogStateOf(window), LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
}

// A failure ends the dialog; code 3 is a stop that leaves it open.
void failUnlessCancelled(HWND window, ErrorCode code) {
  if (code != errUserCanceled) PostMessageA(window, WM_FINISH_DIALOG, 0, dialogFailed);
}

// Starts the worker on the new settings; the panes have been told of them.
INT_PTR onStartRun(HWND window, WPARAM, LPARAM) {
  OptionsDialogState* state = dialogStateOf(window);
  if (!state) return TRUE;
  try {
    state->job.run();
  } catch (ErrorCode code) {
    failUnlessCancelled(window, code);
  }
  return TRUE;
}

INT_PTR onRunProgress(HWND window, WPARAM wParam, LPARAM) {
  OptionsDialogState* state = dialogStateOf(window);
  if (state) state->job.runProgressed(uint32_t(wParam));
  return TRUE;
}

INT_PTR onRunEnded(HWND window, WPARAM wParam, LPARAM) {
  OptionsDialogState* state = dialogStateOf(window);
  if (!state) return TRUE;
  try {
    state->job.runEnded(uint32_t(wParam));
  } catch (ErrorCode code) {
    failUnlessCancelled(window, code);
  }
  return TRUE;
}

INT_PTR onFinishDialog(HWND window, WPARAM, LPARAM lParam) {
  OptionsDialogState* state = dialogStateOf(window);
  // A finish that arrives while a run is still active (the failure of an
  // earlier run whose restart posts were still queued) waits for the run,
  // which is asked to stop and posts its own once it has.
  if (state && state->job.running) {
    state->job.requestClose();
    return TRUE;
  }
  const INT_PTR chosen = state ? state->result : dialogUndecided;
  teardownDialog(window, false);
  endDialogPromptly(window, chosen != dialogUndecided ? chosen : lParam);
  return TRUE;
}

// A dialog destroyed from outside (its owner went away) never saw
// WM_FINISH_DIALOG: its state goes now, without saving.
INT_PTR onDestroy(HWND window, WPARAM, LPARAM) {
  teardownDialog(window, true);
  return FALSE;
}

INT_PTR onOptionCostMeasured(HWND window, WPARAM wParam, LPARAM lParam) {
  OptionsDialogState* state = dialogStateOf(window);
  if (state) state->view.costs().trialMeasured(wParam, lParam);
  return TRUE;
}

// The costs start a moment after a run completed (optionCostsTimer); a set
// waits for the sets abandoned before it without holding the dialog's thread:
// it comes back on costsRetryTimer, while its run is still the completed one.
INT_PTR onTimer(HWND window, WPARAM wParam, LPARAM) {
  OptionsDialogState* state = dialogStateOf(window);
  if (wParam == optionCostsTimer) {
    if (state) state->view.costs().timerFired();
    return TRUE;
  }
  if (wParam != costsRetryTimer) return FALSE;
  KillTimer(window, costsRetryTimer);
  if (state && !state->job.running && state->job.completedStream()) state->view.costs().measure();
  return TRUE;
}

INT_PTR onSize(HWND window, WPARAM wParam, LPARAM) {
  OptionsDialogState* state = dialogStateOf(window);
  if (!state || wParam == SIZE_MINIMIZED) return TRUE;
  try {
    layOutDialog(*state);
  } catch (ErrorCode code) {
    failUnlessCancelled(window, code);
  }
  return TRUE;
}

INT_PTR onGetMinMaxInfo(HWND window, WPARAM, LPARAM lParam) {
  OptionsDialogState* state = dialogStateOf(window);
  if (state) limitDialogSize(*state, *reinterpret_cast<MINMAXINFO*>(lParam));
  return TRUE;
}

// The texts the costs make at run time are placed for the dialog's size.
INT_PTR onParentNotify(HWND window, WPARAM wParam, LPARAM lParam) {
  OptionsDialogState* state = dialogStateOf(window);
  if (state && state->layout && LOWORD(wParam) == WM_CREATE)
    state->layout->adopt(reinterpret_cast<HWND>(lParam));
  return TRUE;
}

struct MessageRow {
  UINT message;
  MessageHandler handle;
};

const MessageRow messageRows[] = {
    {WM_INITDIALOG, onInitDialog},
    {WM_PAINT, onPaint},
    {WM_COMMAND, onCommand},
    {WM_MOUSEMOVE, onMouseMove},
    {WM_LBUTTONDOWN, onButtonDown},
    {WM_LBUTTONUP, onButtonUp},
    {WM_START_RUN, onStartRun},
    {WM_FINISH_DIALOG, onFinishDialog},
    {WM_RUN_PROGRESS, onRunProgress},
    {WM_RUN_ENDED, onRunEnded},
    {WM_DESTROY, onDestroy},
    {WM_OPTION_COST_MEASURED, onOptionCostMeasured},
    {WM_TIMER, onTimer},
    {WM_SIZE, onSize},
    {WM_GETMINMAXINFO, onGetMinMaxInfo},
    {WM_PARENTNOTIFY, onParentNotify},
};

}  // namespace

INT_PTR CALLBACK optionsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (const MessageRow& row : messageRows) {
    if (row.message == message) return row.handle(window, wParam, lParam);
  }
  return FALSE;
}
