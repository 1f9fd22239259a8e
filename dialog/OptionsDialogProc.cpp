// The options dialog's procedure: a table of the messages it answers, each
// with a short handler that reaches the dialog through the module-wide values
// of OptionsDialogState.h.
#include "dialog/OptionsDialogProc.h"

#include "dialog/DialogCommands.h"
#include "dialog/OptionsDialogState.h"
#include "dialog/PrivateMessages.h"
#include "engine/CompressionJob.h"
#include "support/ErrorCodes.h"

namespace {

// A handler answers what the dialog procedure returns for its message.
typedef INT_PTR (*MessageHandler)(HWND window, WPARAM wParam, LPARAM lParam);

INT_PTR onInitDialog(HWND window, WPARAM, LPARAM lParam) {
  dialogJob = reinterpret_cast<CompressionJob*>(lParam);
  dialogResult = dialogUndecided;
  try {
    initDialog(*dialogJob, window);
  } catch (ErrorCode) {
    EndDialog(window, dialogFailed);
    return TRUE;
  }
  dialogJob->postStartRun();
  return TRUE;
}

// The sliders draw straight onto the dialog, outside any paint DC: the
// background is erased and the update region validated first, or the erase
// that the default processing would do afterwards wipes them out.
INT_PTR onPaint(HWND window, WPARAM, LPARAM) {
  PAINTSTRUCT paint;
  if (BeginPaint(window, &paint)) EndPaint(window, &paint);
  if (dialogState) {
    if (dialogState->qualitySlider) dialogState->qualitySlider->paint();
    if (dialogState->smoothingSlider) dialogState->smoothingSlider->paint();
  }
  return TRUE;
}

// The quality slider first; the smoothing slider only when the quality slider
// did not take the message. A slider that moved sets its setting.
INT_PTR passToSliders(bool (ScaleSlider::*handle)(LPARAM), LPARAM lParam) {
  if (!dialogState || !dialogState->qualitySlider || !dialogState->smoothingSlider) return TRUE;
  OptionsDialogState& state = *dialogState;
  if ((*state.qualitySlider.*handle)(lParam)) {
    state.job.setQuality(unsigned(state.qualitySlider->value()));
  } else if ((*state.smoothingSlider.*handle)(lParam)) {
    state.job.setSmoothing(unsigned(state.smoothingSlider->value()));
  }
  return TRUE;
}

INT_PTR onMouseMove(HWND, WPARAM, LPARAM lParam) {
  return passToSliders(&ScaleSlider::mouseMove, lParam);
}

INT_PTR onButtonDown(HWND, WPARAM, LPARAM lParam) {
  return passToSliders(&ScaleSlider::mouseDown, lParam);
}

INT_PTR onButtonUp(HWND, WPARAM, LPARAM lParam) {
  return passToSliders(&ScaleSlider::mouseUp, lParam);
}

INT_PTR onCommand(HWND, WPARAM wParam, LPARAM) {
  return handleDialogCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
}

// A failed run ends the dialog; code 3 is a stop that leaves it open.
INT_PTR onStartRun(HWND window, WPARAM, LPARAM) {
  if (!dialogState) return TRUE;
  try {
    dialogJob->run();
  } catch (ErrorCode code) {
    if (code != errUserCanceled) PostMessageA(window, WM_FINISH_DIALOG, 0, dialogFailed);
  }
  return TRUE;
}

INT_PTR onFinishDialog(HWND window, WPARAM, LPARAM lParam) {
  // A finish that arrives while a run is still on the stack (a pump of that
  // run dispatched it: a close asked for during the run, or the failure of an
  // earlier run whose restart posts were still queued) waits for the run,
  // which stops at its next pause and posts its own.
  if (dialogJob && dialogJob->running) {
    dialogJob->requestClose();
    return TRUE;
  }
  teardownDialog(false);
  EndDialog(window, dialogResult != dialogUndecided ? dialogResult : lParam);
  return TRUE;
}

INT_PTR onOptionCostMeasured(HWND, WPARAM wParam, LPARAM lParam) {
  if (dialogState) dialogState->view.costs().trialMeasured(wParam, lParam);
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
    {WM_OPTION_COST_MEASURED, onOptionCostMeasured},
};

}  // namespace

INT_PTR CALLBACK optionsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (const MessageRow& row : messageRows) {
    if (row.message == message) return row.handle(window, wParam, lParam);
  }
  return FALSE;
}
