// What the options dialog owns while it is open, found through its window's
// user data (GWLP_USERDATA), set at WM_INITDIALOG and cleared when the state
// goes: no module-wide value leads to it.
#pragma once

#include <windows.h>

#include <memory>

#include "dialog/DialogView.h"
#include "dialog/PreviewPane.h"
#include "dialog/ScaleSlider.h"
#include "dialog/TileFill.h"
#include "dialog/Tooltips.h"

class CompressionJob;

// The job's view of the dialog and the custom controls laid over the
// dialog's placeholders. The job shows itself through `view` while it is
// attached (job.view), from initDialog to teardownDialog.
// The dialog's results; -1 until "OK" or "Cancel" chose one.
constexpr INT_PTR dialogUndecided = -1;
constexpr INT_PTR dialogAccepted = 1;
constexpr INT_PTR dialogCancelled = 2;
constexpr INT_PTR dialogFailed = 3;

struct OptionsDialogState {
  OptionsDialogState(HWND dialog, CompressionJob& job)
      : window(dialog), job(job), view(dialog, job), tiles(dialog, job) {}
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
  TileFill tiles;
  std::unique_ptr<PreviewPane> sourcePane;
  std::unique_ptr<PreviewPane> jpegPane;
  std::unique_ptr<ScaleSlider> qualitySlider;
  std::unique_ptr<ScaleSlider> smoothingSlider;
  std::unique_ptr<TooltipSet> tooltips;
};

// The state of the dialog `window`; null before initDialog and after
// teardownDialog.
OptionsDialogState* dialogStateOf(HWND window);

// Attaches the job to the dialog and builds the dialog's controls from its
// settings (WM_INITDIALOG). Throws an ErrorCode after tearing down, without
// saving, whatever it had built.
void initDialog(CompressionJob& job, HWND window);
// Unless skipSave, saves the persisted dialog state; then stops the tiles and
// a run still active, detaches the job and destroys the custom controls.
// Does nothing while the dialog has no state.
void teardownDialog(HWND window, bool skipSave);
