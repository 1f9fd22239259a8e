// What the options dialog owns while it is open, found through its window's
// user data (GWLP_USERDATA), set at WM_INITDIALOG and cleared when the state
// goes: no module-wide value leads to it.
#pragma once

#include <windows.h>

#include <memory>

#include "dialog/DialogLayout.h"
#include "dialog/DialogView.h"
#include "dialog/NumberEditKeys.h"
#include "dialog/PreviewPanes.h"
#include "dialog/ScaleSlider.h"
#include "dialog/Tooltips.h"
#include "dialog/ZoomInputFilter.h"

class CompressionJob;

// The dialog's results; -1 until "OK" or "Cancel" chose one.
constexpr INT_PTR dialogUndecided = -1;
constexpr INT_PTR dialogAccepted = 1;
constexpr INT_PTR dialogCancelled = 2;
constexpr INT_PTR dialogFailed = 3;

// The job's view of the dialog and the custom controls laid over the
// dialog's placeholders. The job shows itself through `view` while it is
// attached (job.view), from initDialog to teardownDialog.
struct OptionsDialogState {
  OptionsDialogState(HWND dialog, CompressionJob& job)
      : window(dialog), job(job), view(dialog, job) {}
  ~OptionsDialogState() { destroyControls(); }
  OptionsDialogState(const OptionsDialogState&) = delete;
  OptionsDialogState& operator=(const OptionsDialogState&) = delete;

  // The view lets go of the controls first; then they go in a fixed order.
  void destroyControls();

  HWND window;
  CompressionJob& job;
  DialogView view;
  // The result chosen so far.
  INT_PTR result = dialogUndecided;
  std::unique_ptr<PreviewPanes> panes;
  std::unique_ptr<ScaleSlider> qualitySlider;
  std::unique_ptr<ScaleSlider> smoothingSlider;
  std::unique_ptr<TooltipSet> tooltips;
  std::unique_ptr<ZoomInputFilter> zoomInput;
  std::unique_ptr<NumberEditKeys> editKeys;
  std::unique_ptr<DialogLayout> layout;
};

// The state of the dialog `window`; null before initDialog and after
// teardownDialog.
OptionsDialogState* dialogStateOf(HWND window);

// Attaches the job to the dialog and builds the dialog's controls from its
// settings (WM_INITDIALOG). Throws an ErrorCode after tearing down, without
// saving, whatever it had built.
void initDialog(CompressionJob& job, HWND window);
// The dialog's client size changed (WM_SIZE): every control is placed for it,
// the panes grow with their placeholders and the sliders are laid again over
// theirs. Throws errNoMemory when a pane's bitmap or a slider cannot be had.
void layOutDialog(OptionsDialogState& state);
// The dialog's smallest window, its template's (WM_GETMINMAXINFO).
void limitDialogSize(const OptionsDialogState& state, MINMAXINFO& limits);

// Unless skipSave, saves the persisted dialog state; then stops a run still
// active, detaches the job and destroys the custom controls.
// Does nothing while the dialog has no state.
void teardownDialog(HWND window, bool skipSave);
