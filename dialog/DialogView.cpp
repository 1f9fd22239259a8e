#include "dialog/DialogView.h"

#include <stdio.h>
#include <stdlib.h>

#include "dialog/ControlIds.h"
#include "dialog/PrivateMessages.h"

namespace {

// Rewrites an edit box with value unless its text already reads as that value,
// so that a typed "150" that was clamped to an unchanged 100 stays as typed.
void showNumber(HWND dialog, int editId, unsigned value) {
  char text[10] = {};
  GetDlgItemTextA(dialog, editId, text, sizeof text);
  if (strtol(text, nullptr, 10) == long(value)) return;
  snprintf(text, sizeof text, "%u", value);
  SetDlgItemTextA(dialog, editId, text);
}

int switchBoxId(SwitchSetting which) {
  switch (which) {
    case SwitchSetting::progressive: return IDC_PROGRESSIVE;
    case SwitchSetting::betterImage: return IDC_BETTER_IMAGE;
    case SwitchSetting::optimizeHuffman: break;
  }
  return IDC_HUFFMAN;
}

UINT tick(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }

}  // namespace

void DialogView::showQuality(unsigned quality) { showNumber(dialog_, IDC_QUALITY_EDIT, quality); }

void DialogView::showSmoothing(unsigned smoothing) {
  showNumber(dialog_, IDC_SMOOTHING_EDIT, smoothing);
}

void DialogView::showSwitch(SwitchSetting which, bool on) {
  CheckDlgButton(dialog_, switchBoxId(which), tick(on));
}

void DialogView::showSmoothRegion(uint8_t region) {
  CheckDlgButton(dialog_, IDC_BOTH, tick(region == 0));
  CheckDlgButton(dialog_, IDC_FORE, tick(region == 1));
  CheckDlgButton(dialog_, IDC_BACK, tick(region == 2));
}

void DialogView::postStartRun() { PostMessageA(dialog_, WM_START_RUN, 0, 0); }

void DialogView::postFinishDialog(intptr_t result) {
  PostMessageA(dialog_, WM_FINISH_DIALOG, 0, result);
}

// No dialog-message translation here: the run's own pump hands every message
// straight to its window, as the modal loop's caller would not.
void DialogView::pumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void DialogView::runStarted() {
  EnableWindow(GetDlgItem(dialog_, IDC_FIND), FALSE);
  SetDlgItemTextA(dialog_, IDC_FINAL_SIZE, "");
}

void DialogView::runCompleted() { EnableWindow(GetDlgItem(dialog_, IDC_FIND), TRUE); }
