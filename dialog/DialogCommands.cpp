#include "dialog/DialogCommands.h"

#include <stdlib.h>

#include "dialog/BackgroundChoice.h"
#include "dialog/ControlIds.h"
#include "dialog/CurveView.h"
#include "dialog/LosslessChoice.h"
#include "dialog/MetadataChoice.h"
#include "dialog/OptionsDialogState.h"
#include "dialog/Presets.h"
#include "dialog/SamplingCombo.h"
#include "dialog/SpeedCombo.h"
#include "dialog/TargetSearchDialog.h"
#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"

namespace {

constexpr int anyNotification = -1;

// The edit boxes are read into this many characters, as typed numbers need.
constexpr int numberTextSize = 10;

uint8_t checkState(const OptionsDialogState& state, int id) {
  return IsDlgButtonChecked(state.window, id) == BST_CHECKED ? 1 : 0;
}

// Standard decimal conversion: leading blanks and a sign are allowed, no
// digits give 0. A negative number reaches the setter as a large unsigned one.
unsigned typedNumber(const OptionsDialogState& state, int id) {
  char text[numberTextSize] = {};
  GetDlgItemTextA(state.window, id, text, sizeof text);
  return static_cast<unsigned>(strtol(text, nullptr, 10));
}

void accept(OptionsDialogState& state) {
  state.result = dialogAccepted;
  state.job.requestClose();
}

void cancel(OptionsDialogState& state) {
  state.result = dialogCancelled;
  state.job.requestClose();
}

void chooseSpeed(OptionsDialogState& state) {
  HWND combo = GetDlgItem(state.window, IDC_SPEED_COMBO);
  const LRESULT position = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (position < 0) return;
  const LRESULT speedIndex = SendMessageA(combo, CB_GETITEMDATA, position, 0);
  if (speedIndex == CB_ERR) return;
  setSpeed(state.job, state.view, static_cast<int32_t>(speedIndex));
}

// A pane switched off is painted light gray; tiles rendered meanwhile still
// reach the cache and show when it is switched on again.
void toggleShowOriginal(OptionsDialogState& state) {
  state.job.showOriginal = checkState(state, IDC_SHOW_ORIGINAL);
  if (state.panes) state.panes->sourcePane().setVisible(state.job.showOriginal != 0);
}

void toggleShowJpeg(OptionsDialogState& state) {
  state.job.showJpeg = checkState(state, IDC_SHOW_JPEG);
  if (state.panes) state.panes->jpegPane().setVisible(state.job.showJpeg != 0);
}

void toggleDifference(OptionsDialogState& state) {
  if (state.panes) state.panes->showDifference(checkState(state, IDC_SHOW_DIFFERENCE) != 0);
}

void typeQuality(OptionsDialogState& state) {
  state.job.setQuality(typedNumber(state, IDC_QUALITY_EDIT));
}

void typeSmoothing(OptionsDialogState& state) {
  state.job.setSmoothing(typedNumber(state, IDC_SMOOTHING_EDIT));
}

void chooseRegion(OptionsDialogState& state) {
  if (checkState(state, IDC_FORE)) {
    state.job.setSmoothRegion(Fore);
  } else if (checkState(state, IDC_BACK)) {
    state.job.setSmoothRegion(Back);
  } else if (checkState(state, IDC_BOTH)) {
    state.job.setSmoothRegion(Both);
  }
}

void choosePreset(OptionsDialogState& state) { presetSelected(state.job, state.window); }
void addUserPreset(OptionsDialogState& state) { addPreset(state.job, state.window); }
void deleteUserPreset(OptionsDialogState& state) { deletePreset(state.job, state.window); }
// A dialog run's worker owns the job's smoothing caches while it runs, and
// the search's and the curve's trials read them: neither starts while a run
// is active (both buttons are disabled then too).
//
// The costs' workers would only slow the search's, and their kept memory
// would narrow its plan: the run that follows the search measures them again.
// So would the coefficients the job keeps for its next run, which that run
// makes again: at 308 megapixels they are the room of a whole trial.
void findTarget(OptionsDialogState& state) {
  if (state.job.running) return;
  state.view.costs().release();
  state.job.coefficientStore.release();
  state.view.focusQualityBox();
  findTargetSize(state.job, state.window);
  state.view.keepFocusOnLiveControl();
}

// The curve's workers and the costs' would share the processors and the
// address space; the costs come back with the run a new quality starts, or at
// once when none was chosen.
void showCurve(OptionsDialogState& state) {
  if (state.job.running) return;
  const unsigned before = state.job.settings().quality;
  state.view.costs().release();
  state.job.coefficientStore.release();
  state.view.focusQualityBox();
  showQualityCurve(state.job, state.window);
  state.view.keepFocusOnLiveControl();
  if (state.job.settings().quality == before && !state.job.running) state.view.costs().measure();
}

void chooseMetadata(OptionsDialogState& state) {
  metadataChoiceClicked(state.job, state.window);
  if (state.panes) state.panes->followMetadataChoice();
}

void chooseSampling(OptionsDialogState& state) { samplingChosen(state.job, state.window); }

// The pixels change in place: the costs' workers and the panes' picture
// thread, which read them, are joined first, and the job stops its own run
// before it flattens. Without
// the memory for the document's own colours the choice stays as it was.
void chooseBackground(OptionsDialogState& state) {
  const int entry = chosenBackground(state.window);
  CompressionJob& job = state.job;
  if (entry < 0 || uint8_t(entry) == job.background) return;
  state.view.costs().release();
  if (state.panes) state.panes->sourceChanging();
  try {
    job.setBackground(uint8_t(entry), true);
    job.backgroundChoice = uint8_t(entry);
  } catch (ErrorCode) {
    SendDlgItemMessageA(state.window, IDC_BACKGROUND_COMBO, CB_SETCURSEL, job.background, 0);
    if (!job.running) state.view.costs().measure();
  }
  showBackgroundNote(job, state.window);
  showRegionChoice(job, state.window);
  if (state.panes) state.panes->sourceChanged();
}

void chooseLossless(OptionsDialogState& state) {
  losslessClicked(state.job, state.window, state.panes.get());
}

struct CommandRow {
  int id;
  int notification;
  void (*act)(OptionsDialogState& state);
};

const CommandRow commandRows[] = {
    {IDOK, anyNotification, accept},
    {IDCANCEL, anyNotification, cancel},
    {IDC_SPEED_COMBO, CBN_SELCHANGE, chooseSpeed},
    {IDC_SAMPLING_COMBO, CBN_SELCHANGE, chooseSampling},
    {IDC_BACKGROUND_COMBO, CBN_SELCHANGE, chooseBackground},
    {IDC_LOSSLESS, anyNotification, chooseLossless},
    {IDC_SHOW_ORIGINAL, anyNotification, toggleShowOriginal},
    {IDC_SHOW_JPEG, anyNotification, toggleShowJpeg},
    {IDC_SHOW_DIFFERENCE, anyNotification, toggleDifference},
    {IDC_QUALITY_EDIT, EN_CHANGE, typeQuality},
    {IDC_SMOOTHING_EDIT, EN_CHANGE, typeSmoothing},
    {IDC_FORE, anyNotification, chooseRegion},
    {IDC_BACK, anyNotification, chooseRegion},
    {IDC_BOTH, anyNotification, chooseRegion},
    {IDC_PRESET_COMBO, CBN_SELCHANGE, choosePreset},
    {IDC_ADD_PRESET, anyNotification, addUserPreset},
    {IDC_DELETE_PRESET, anyNotification, deleteUserPreset},
    {IDC_FIND, anyNotification, findTarget},
    {IDC_CURVE, anyNotification, showCurve},
    {IDC_KEEP_METADATA, anyNotification, chooseMetadata},
    {IDC_KEEP_PROFILE, anyNotification, chooseMetadata},
};

}  // namespace

bool handleDialogCommand(OptionsDialogState* state, int id, int notification) {
  for (const CommandRow& row : commandRows) {
    if (row.id != id) continue;
    // Commands that arrive while the controls are built or after they are
    // gone have no dialog to act on.
    const bool acts = row.notification == anyNotification || row.notification == notification;
    if (acts && state) row.act(*state);
    return true;
  }
  // The check box of an on/off setting, by the settings table.
  const SettingRow* setting = settingRowOfControl(id);
  if (!setting || setting->range != SettingRange::onOff) return false;
  if (state) state->job.set(*setting, checkState(*state, id));
  return true;
}
