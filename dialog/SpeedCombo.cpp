/*
 * Lists the line speeds and carries a newly chosen one into the job and its readout.
 */
#include "dialog/SpeedCombo.h"

#include "dialog/ControlIds.h"
#include "dialog/DialogView.h"
#include "dialog/SizeReadout.h"
#include "engine/job/CompressionJob.h"

void fillSpeedCombo(HWND dialog, int32_t speedIndex) {
  HWND combo = GetDlgItem(dialog, IDC_SPEED_COMBO);
  EnableWindow(combo, TRUE);
  for (int32_t index = firstSpeedIndex; index <= lineSpeedCount; index++) {
    const LRESULT position = SendMessageA(combo, CB_INSERTSTRING, index - firstSpeedIndex,
                                          reinterpret_cast<LPARAM>(lineSpeed(index).comboText));
    // A negative position means the insertion failed, so there is no entry to carry the index.
    if (position >= 0) SendMessageA(combo, CB_SETITEMDATA, position, index);
  }
  const bool known = speedIndex >= firstSpeedIndex && speedIndex <= lineSpeedCount;
  // An index of 0 or 12 becomes 9, which selects position 8.
  const int32_t shown = known ? speedIndex : lineSpeedCount;
  SendMessageA(combo, CB_SETCURSEL, shown - firstSpeedIndex, 0);
}

void setSpeed(CompressionJob& job, DialogView& view, int32_t speedIndex) {
  if (speedIndex == job.speedIndex) return;
  job.speedIndex = speedIndex;
  // In any other mode the speed is only stored and the view is not touched.
  if (job.mode == RunDialog) view.updateReadout(!job.running);
}
