/*
 * Puts the lossless offer where the background row otherwise stands, and carries a click on its
 * box to the job and back to the dialog. showLosslessOffer sets which of the two rows is visible;
 * losslessClicked then keeps the controls, the note and the panes in step with the choice. Both
 * draw the box and the note from job.lossless, so the dialog shows the job's state and not merely
 * the click.
 */
#include "dialog/LosslessChoice.h"

#include <initializer_list>

#include "dialog/ControlIds.h"
#include "dialog/PreviewPanes.h"
#include "engine/job/CompressionJob.h"

namespace {

// What the copy does not obey: the compression's own settings, and the
// searches over its quality.
const int compressionControls[] = {IDC_QUALITY_EDIT, IDC_SMOOTHING_EDIT, IDC_SAMPLING_COMBO,
                                   IDC_BETTER_IMAGE, IDC_SMALLER_FILE,   IDC_TARGET_EDIT,
                                   IDC_FIND,         IDC_FIND_AT_MOST,   IDC_CURVE};

const char offeredText[] =
    "The pixels are still the opened file's: tick to save its compressed image as it is, "
    "without another generation of loss";
const char chosenText[] =
    "No loss: the original's compressed image is kept (its quality, sampling and pixels); "
    "only the metadata, Huffman codes and progressive display change";

void show(HWND dialog, int id, bool shown) {
  ShowWindow(GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE);
}

}  // namespace

void showLosslessOffer(const CompressionJob& job, HWND dialog) {
  const bool offered = job.losslessSource != nullptr;
  for (int id : {IDC_BACKGROUND_LABEL, IDC_BACKGROUND_COMBO, IDC_BACKGROUND_NOTE})
    show(dialog, id, !offered);
  for (int id : {IDC_LOSSLESS, IDC_LOSSLESS_NOTE}) show(dialog, id, offered);
  CheckDlgButton(dialog, IDC_LOSSLESS, job.lossless ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextA(dialog, IDC_LOSSLESS_NOTE, job.lossless ? chosenText : offeredText);
}

void losslessClicked(CompressionJob& job, HWND dialog, PreviewPanes* panes) {
  // The job is told first, because everything below reads job.lossless back from it.
  job.setLossless(IsDlgButtonChecked(dialog, IDC_LOSSLESS) == BST_CHECKED ? 1 : 0);
  CheckDlgButton(dialog, IDC_LOSSLESS, job.lossless ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextA(dialog, IDC_LOSSLESS_NOTE, job.lossless ? chosenText : offeredText);
  // Find and the curve come back with the compressed run's end.
  for (int id : compressionControls) {
    const bool afterRun = id == IDC_FIND || id == IDC_CURVE;
    // Ticking disables all nine controls; unticking enables seven and leaves the other two to
    // DialogView::runCompleted, which skips them while the job is lossless.
    if (job.lossless || !afterRun)
      EnableWindow(GetDlgItem(dialog, id), job.lossless ? FALSE : TRUE);
  }
  if (panes) panes->showLossless(job.lossless != 0);
}
