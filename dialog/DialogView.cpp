#include "dialog/DialogView.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dialog/ControlIds.h"
#include "dialog/MetadataChoice.h"
#include "dialog/NumberEditKeys.h"
#include "dialog/PreviewPanes.h"
#include "dialog/SamplingCombo.h"
#include "dialog/ScaleSlider.h"
#include "dialog/SizeReadout.h"
#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"
#include "engine/threads/PrivateMessages.h"

namespace {

// Rewrites an edit box with value unless its text already reads as that value,
// so that a typed "150" that was clamped to an unchanged 100 stays as typed.
// A rewritten box has its caret at the end, where the typing went on.
void showNumber(HWND dialog, int editId, unsigned value) {
  char text[10] = {};
  GetDlgItemTextA(dialog, editId, text, sizeof text);
  if (strtol(text, nullptr, 10) == long(value)) return;
  snprintf(text, sizeof text, "%u", value);
  SetDlgItemTextA(dialog, editId, text);
  placeCaretAtEnd(GetDlgItem(dialog, editId));
}

UINT tick(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }

// A pointer already at the value is not redrawn.
void moveSlider(ScaleSlider* slider, unsigned value) {
  if (slider && slider->value() != int(value)) slider->setValue(int(value));
}

}  // namespace

void DialogView::attachControls(ScaleSlider* qualitySlider, ScaleSlider* smoothingSlider,
                                PreviewPanes* panes) {
  qualitySlider_ = qualitySlider;
  smoothingSlider_ = smoothingSlider;
  panes_ = panes;
}

void DialogView::showQuality(unsigned quality) {
  showNumber(dialog_, IDC_QUALITY_EDIT, quality);
  moveSlider(qualitySlider_, quality);
}

void DialogView::showSmoothing(unsigned smoothing) {
  showNumber(dialog_, IDC_SMOOTHING_EDIT, smoothing);
  moveSlider(smoothingSlider_, smoothing);
}

void DialogView::showSwitch(const SettingRow& row, bool on) {
  if (shownBySamplingCombo(row) || row.field == &CompressionSettings::betterImage)
    showSampling(dialog_, job_.settings());
  if (row.controlId && !shownBySamplingCombo(row)) CheckDlgButton(dialog_, row.controlId, tick(on));
}

void DialogView::showSmoothRegion(uint8_t region) {
  CheckDlgButton(dialog_, IDC_BOTH, tick(region == 0));
  CheckDlgButton(dialog_, IDC_FORE, tick(region == 1));
  CheckDlgButton(dialog_, IDC_BACK, tick(region == 2));
}

void DialogView::postStartRun() {
  PostMessageA(dialog_, WM_START_RUN, 0, 0);
  if (panes_) panes_->settingsChanged();
}

void DialogView::postFinishDialog(intptr_t result) {
  PostMessageA(dialog_, WM_FINISH_DIALOG, 0, result);
}

// The worker's thread calls this: it captures only the window's handle, and
// posting to a window that is gone fails harmlessly.
RunPoster DialogView::runPoster() {
  HWND dialog = dialog_;
  return [dialog](RunEvent event, uint32_t serial) {
    PostMessageA(dialog, event == RunEvent::ended ? WM_RUN_ENDED : WM_RUN_PROGRESS, WPARAM(serial),
                 0);
  };
}

// A control disabled while it has the focus leaves the dialog with none, and
// the keys (the zoom keys among them) with nowhere to go until a click: after
// "Find" or a click in the curve, the button that was pressed has it. The
// focus goes first to the quality box, which shows the quality they chose.
void DialogView::disableKeepingFocus(int id) {
  HWND control = GetDlgItem(dialog_, id);
  if (control && GetFocus() == control) focusQualityBox();
  EnableWindow(control, FALSE);
}

void DialogView::focusQualityBox() {
  SendMessageA(dialog_, WM_NEXTDLGCTL, WPARAM(GetDlgItem(dialog_, IDC_QUALITY_EDIT)), TRUE);
}

void DialogView::keepFocusOnLiveControl() {
  // A modal box over the dialog that closes gives the focus back to the
  // control that had it, which the run its choice started may have disabled
  // meanwhile.
  // Not while another window is active: the focus there is not ours.
  if (GetActiveWindow() != dialog_) return;
  HWND focus = GetFocus();
  if (!focus || !IsWindowEnabled(focus)) focusQualityBox();
}

void DialogView::runStarting() {
  // The costs' trials are abandoned before the worker starts, which owns the
  // job's smoothed copy from now until its end is taken over: the trials
  // only read the blurred copy, which exists and stays as it is, and they end
  // on their own (the costs' reaper joins them).
  costs_.cancel();
}

void DialogView::runStarted() {
  disableKeepingFocus(IDC_FIND);
  if (panes_) panes_->settingsChanged();
  disableKeepingFocus(IDC_CURVE);
  showMetadataNote(job_, dialog_);
  updateReadout(false);
  estimateThrottle_.wrote();
  setTextOnce(IDC_FINAL_SIZE, "", finalSizeShown_);
}

void DialogView::runCompleted() {
  // A copy of the original's coefficients: its size, and the original in the
  // panes; the searches and the costs are the compression's.
  if (job_.lossless) {
    updateReadout(true);
    giveFileToPanes();
    return;
  }
  updateReadout(true);
  EnableWindow(GetDlgItem(dialog_, IDC_FIND), TRUE);
  EnableWindow(GetDlgItem(dialog_, IDC_CURVE), TRUE);
  costs_.measureSoon();
  giveFileToPanes();
}

// The costs keep their memory from one set to the next, so that a change
// stops them at once; a run that needs the room comes first.
void DialogView::freeKeptMemory() { costs_.release(); }

// "Find", the curve and the costs stay off: they would need the same room.
// The size beside "JPEG" is filled in too, so that whoever waits for a
// finished estimate (an unattended save) learns that none will come.
void DialogView::runFoundNoRoom() {
  setTextOnce(IDC_STATUS_LINE, noRoomStatusLine, statusShown_);
  setTextOnce(IDC_FINAL_SIZE, noRoomFinalSize, finalSizeShown_);
}

// The reduced views decode the stream that the run kept, so that they cost no
// second compression. A run that kept none leaves the panes their last picture.
void DialogView::giveFileToPanes() {
  if (!panes_) return;
  const FinishedStream* stream = job_.completedStream();
  if (stream) panes_->showCompressedFile(stream->data(), stream->size());
}

void DialogView::showEstimate() {
  if (job_.mode == RunDialog && !estimateThrottle_.due()) return;
  updateReadout(false);
}

void DialogView::updateReadout(bool final) {
  ReadoutInputs inputs;
  inputs.bytesWritten = job_.bytesWritten;
  inputs.bytesConsumed = job_.bytesConsumed;
  inputs.rawSize = job_.rawSize;
  inputs.sampledSize = job_.sampledSize;
  inputs.settings = job_.settings();
  inputs.speedIndex = job_.speedIndex;
  const size_t metadataBytes = metadataMarkerBytes(job_.metadata);
  inputs.fixedBytes = metadataBytes > UINT32_MAX ? UINT32_MAX : uint32_t(metadataBytes);
  const ReadoutTexts texts = readoutTexts(inputs, final);
  setTextOnce(IDC_STATUS_LINE, texts.statusLine, statusShown_);
  if (final) setTextOnce(IDC_FINAL_SIZE, texts.finalSize, finalSizeShown_);
}

void DialogView::setTextOnce(int id, const char* text, ShownText& shown) {
  if (shown.known && strcmp(shown.text, text) == 0) return;
  SetDlgItemTextA(dialog_, id, text);
  snprintf(shown.text, sizeof shown.text, "%s", text);
  shown.known = true;
}
