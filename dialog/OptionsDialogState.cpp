// Building the options dialog's controls from the job, and taking them down.
#include "dialog/OptionsDialogState.h"

#include <stdio.h>

#include <initializer_list>
#include <new>

#include "dialog/BackgroundChoice.h"
#include "dialog/ControlIds.h"
#include "dialog/LosslessChoice.h"
#include "dialog/MetadataChoice.h"
#include "dialog/Presets.h"
#include "dialog/SamplingCombo.h"
#include "dialog/SizeReadout.h"
#include "dialog/SpeedCombo.h"
#include "dialog/Tooltips.h"
#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"
#include "support/ErrorCodes.h"

namespace {

// Edit boxes hold percentages and the target size in K.
constexpr WPARAM percentDigits = 3;
// Four digits allow up to 9999 K. Both limits bound the length alone: three digits still admit 999
// as a percentage.
constexpr WPARAM targetDigits = 4;

UINT tick(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }

// EM_LIMITTEXT holds back what the user enters, not text the program sets, so showNumber is not
// cut by it.
void limitText(HWND window, int id, WPARAM characters) {
  SendDlgItemMessageA(window, id, EM_LIMITTEXT, characters, 0);
}

// Twelve characters hold the largest 32-bit value, 4294967295, with its terminating null.
void showNumber(HWND window, int id, unsigned value) {
  char text[12];
  snprintf(text, sizeof text, "%u", value);
  SetDlgItemTextA(window, id, text);
}

void disable(HWND window, int id) { EnableWindow(GetDlgItem(window, id), FALSE); }

// Without an alpha channel there is no region to confine smoothing to: Both,
// stored directly so that no run is asked for yet, and the choice locked.
void lockRegionWithoutMask(CompressionJob& job, HWND window) {
  if (job.mask) return;
  job.current.smoothRegion = Both;
  for (int id : {IDC_BOTH, IDC_FORE, IDC_BACK}) disable(window, id);
}

// Runs after buildControls, with the state already attached to the window: setting an edit's text
// can send EN_CHANGE, which reaches the dialog's command handler at once.
void showInitialSettings(CompressionJob& job, HWND window) {
  disable(window, IDC_DELETE_PRESET);
  limitText(window, IDC_QUALITY_EDIT, percentDigits);
  limitText(window, IDC_SMOOTHING_EDIT, percentDigits);
  limitText(window, IDC_TARGET_EDIT, targetDigits);

  CheckDlgButton(window, IDC_SHOW_ORIGINAL, tick(job.showOriginal));
  CheckDlgButton(window, IDC_SHOW_JPEG, tick(job.showJpeg));
  char rawSize[16];
  formatRawSize(rawSize, sizeof rawSize, job.rawSize);
  SetDlgItemTextA(window, IDC_RAW_SIZE, rawSize);
  const CompressionSettings& settings = job.settings();
  showNumber(window, IDC_QUALITY_EDIT, settings.quality);
  showNumber(window, IDC_SMOOTHING_EDIT, settings.smoothing);

  lockRegionWithoutMask(job, window);
  // Read only after the lock above, which may just have replaced the stored region with Both.
  const uint8_t region = job.settings().smoothRegion;
  CheckDlgButton(window, IDC_BOTH, tick(region == Both));
  CheckDlgButton(window, IDC_FORE, tick(region == Fore));
  CheckDlgButton(window, IDC_BACK, tick(region == Back));
  const SettingRow* rows = settingRows();
  for (size_t i = 0; i < settingCount; i++) {
    // Takes the on/off rows that have a control of their own; a row with control id 0 or one that
    // the sampling combo shows gets no tick here.
    if (rows[i].range == SettingRange::onOff && rows[i].controlId && !shownBySamplingCombo(rows[i]))
      CheckDlgButton(window, rows[i].controlId, tick(settings.*rows[i].field));
  }
  showMetadataChoice(job, window);
}

// The nothrow new turns a failed allocation into an ErrorCode, the type initDialog catches to
// clean up; a std::bad_alloc would pass its handler by. The other makers here do the same.
std::unique_ptr<PreviewPanes> makePanes(CompressionJob& job, HWND window) {
  const PanePlacement where = {window, GetDlgItem(window, IDC_SOURCE_PANE),
                               GetDlgItem(window, IDC_JPEG_PANE),
                               GetDlgItem(window, IDC_ZOOM_LEVEL), job.instance};
  std::unique_ptr<PreviewPanes> panes(new (std::nothrow) PreviewPanes(
      where, job, zoomLevelFromStored(job.zoomPercent), job.showOriginal, job.showJpeg));
  if (!panes) throw errNoMemory;
  return panes;
}

// Typed values are replaced by a select-all, and the percentages step.
std::unique_ptr<NumberEditKeys> makeEditKeys(HWND window) {
  std::unique_ptr<NumberEditKeys> keys(new (std::nothrow) NumberEditKeys);
  if (!keys) throw errNoMemory;
  keys->attach(GetDlgItem(window, IDC_QUALITY_EDIT), true);
  keys->attach(GetDlgItem(window, IDC_SMOOTHING_EDIT), true);
  keys->attach(GetDlgItem(window, IDC_TARGET_EDIT), false);
  return keys;
}

// The placeholder control gives the slider its place and value its starting position. Called when
// the dialog is built and again by layOutDialog for each new size.
std::unique_ptr<ScaleSlider> makeSlider(const CompressionJob& job, HWND window, int placeholderId,
                                        int value) {
  std::unique_ptr<ScaleSlider> slider(new (std::nothrow) ScaleSlider(
      window, GetDlgItem(window, placeholderId), job.instance, value));
  if (!slider) throw errNoMemory;
  return slider;
}

// The panes come first, since the profile note and the layout ask them for facts, and the sliders
// before the tooltips, which need their bounds. A throw part way leaves the finished members in
// the state, for initDialog's teardown to free.
void buildControls(CompressionJob& job, OptionsDialogState& state) {
  state.panes = makePanes(job, state.window);
  SetDlgItemTextA(
      state.window, IDC_PROFILE_NOTE,
      state.panes->showsThroughProfile() ? "Shown through the document's colour profile" : "");
  const CompressionSettings& settings = job.settings();
  state.qualitySlider = makeSlider(job, state.window, IDC_QUALITY_SLIDER, settings.quality);
  state.smoothingSlider = makeSlider(job, state.window, IDC_SMOOTHING_SLIDER, settings.smoothing);
  // The view gets plain pointers while the state keeps ownership, so they must be detached before
  // a slider or the panes are destroyed.
  state.view.attachControls(state.qualitySlider.get(), state.smoothingSlider.get(),
                            state.panes.get());
  // The combo boxes are filled before the tooltips subclass them: under Wine
  // every message to a subclassed window looks its subclass up with a
  // GetProp, a call to the wine server, and a preset file may hold 65,535
  // presets.
  fillSpeedCombo(state.window, job.speedIndex);
  fillSamplingCombo(state.window, settings);
  fillBackgroundCombo(job, state.window);
  showLosslessOffer(job, state.window);
  fillPresetCombo(job, state.window);
  state.tooltips =
      registerDialogTooltips(state.window, job.instance, job.mask != nullptr,
                             state.qualitySlider->bounds(), state.smoothingSlider->bounds());
  state.zoomInput.reset(new (std::nothrow) ZoomInputFilter);
  if (!state.zoomInput) throw errNoMemory;
  state.editKeys = makeEditKeys(state.window);
  state.layout.reset(new (std::nothrow) DialogLayout(
      state.window, {state.panes->sourcePane().window(), state.panes->jpegPane().window()}));
  if (!state.layout) throw errNoMemory;
}

}  // namespace

// The view is detached before the panes and sliders go, so it never holds a pointer to a destroyed
// control.
void OptionsDialogState::destroyControls() {
  layout.reset();
  editKeys.reset();
  zoomInput.reset();
  tooltips.reset();
  view.attachControls(nullptr, nullptr, nullptr);
  panes.reset();
  qualitySlider.reset();
  smoothingSlider.reset();
}

// Null before initDialog has stored the state and after teardownDialog has cleared it. Messages
// such as WM_GETMINMAXINFO can arrive at either time, so callers check the result.
OptionsDialogState* dialogStateOf(HWND window) {
  return reinterpret_cast<OptionsDialogState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void initDialog(CompressionJob& job, HWND window) {
  auto* state = new (std::nothrow) OptionsDialogState(window, job);
  if (!state) throw errNoMemory;
  // From here the window holds the only lasting pointer to the state, and teardownDialog deletes
  // it. It is stored before the controls are built so that a failure below can find it.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  job.view = &state->view;
  try {
    restoreDialogState(job, window);
    buildControls(job, *state);
  } catch (ErrorCode) {
    // Skips saving, so that a half-built dialog does not overwrite the stored state.
    teardownDialog(window, true);
    throw;
  }
  showInitialSettings(job, window);
  // Comes last because a new size sends WM_SIZE, and layOutDialog does nothing until the layout,
  // panes and both sliders exist.
  restoreDialogSize(window, state->layout->minimumWindow(), job.dialogWidth, job.dialogHeight);
}

void layOutDialog(OptionsDialogState& state) {
  if (!state.layout || !state.panes || !state.qualitySlider || !state.smoothingSlider) return;
  state.layout->apply();
  state.panes->followPlaceholders();
  // The sliders draw themselves at the places they were built for.
  state.view.attachControls(nullptr, nullptr, state.panes.get());
  // If making a new slider throws, both the view and the state are left without the old ones;
  // painting and mouse handling check for null, and onSize posts the dialog's end.
  state.qualitySlider.reset();
  state.smoothingSlider.reset();
  const CompressionSettings& settings = state.job.settings();
  state.qualitySlider = makeSlider(state.job, state.window, IDC_QUALITY_SLIDER, settings.quality);
  state.smoothingSlider =
      makeSlider(state.job, state.window, IDC_SMOOTHING_SLIDER, settings.smoothing);
  state.view.attachControls(state.qualitySlider.get(), state.smoothingSlider.get(),
                            state.panes.get());
  // The sliders' tooltip areas must follow their new bounds.
  if (state.tooltips)
    moveSliderTools(*state.tooltips, state.qualitySlider->bounds(),
                    state.smoothingSlider->bounds());
  // Erases the whole dialog, old slider drawings included; the WM_PAINT that follows draws the new
  // sliders.
  InvalidateRect(state.window, nullptr, TRUE);
}

// Until the layout exists the system's own limits stand.
void limitDialogSize(const OptionsDialogState& state, MINMAXINFO& limits) {
  if (!state.layout) return;
  limits.ptMinTrackSize.x = state.layout->minimumWindow().cx;
  limits.ptMinTrackSize.y = state.layout->minimumWindow().cy;
}

// Safe to reach twice: after a normal finish the window's WM_DESTROY calls it again, finds no
// state and returns. Saving comes first, while the controls and the job's run are still in place.
void teardownDialog(HWND window, bool skipSave) {
  OptionsDialogState* state = dialogStateOf(window);
  if (!state) return;
  if (!skipSave) persistDialogState(state->job, state->window);
  // The costs' trials are abandoned and joined first: none outlives the
  // dialog, nor reads the job's caches once the dialog lets go of the job.
  state->view.costs().release();
  // The worker posts to this window only; it must not outlive the view.
  state->job.stopRun();
  state->job.view = nullptr;
  // Cleared before the delete, so that messages arriving while the controls are destroyed, or
  // progress posts still queued, find no state instead of a dying one.
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  delete state;
}
