// The options dialog's offer to save without re-compressing, for a document
// whose pixels are still exactly those of the JPEG file it was opened from
// (engine/job/LosslessCopy.h): a box in the background's row, which it takes
// (such a document has no alpha channel), and the lines beside it that say
// what the copy keeps and what it can still change. While the box is ticked
// the controls that only a compression obeys are disabled and the JPEG pane
// shows the original, which the copy decodes to. Not remembered: every
// dialog opens with it off.
#pragma once

#include <windows.h>

class CompressionJob;
class PreviewPanes;

// WM_INITDIALOG: the box and its lines in place of the background row when
// the job has the file to copy; nothing otherwise.
void showLosslessOffer(const CompressionJob& job, HWND dialog);
// A click on the box: the choice into the job (which asks for a run), the
// controls, the lines and the panes.
void losslessClicked(CompressionJob& job, HWND dialog, PreviewPanes* panes);
