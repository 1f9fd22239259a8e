/*
 * Carries the job's background and region settings into the dialog's controls, and reads the
 * picked background back. The job is only read here: chosenBackground returns the pick to its
 * caller, and the note and buttons show the job as it stands at the call, so a later change to it
 * needs another call to appear.
 */
#include "dialog/BackgroundChoice.h"

#include <stdio.h>

#include <initializer_list>

#include "dialog/ControlIds.h"
#include "engine/job/CompressionJob.h"
#include "engine/settings/Backgrounds.h"

namespace {

HWND backgroundCombo(HWND dialog) { return GetDlgItem(dialog, IDC_BACKGROUND_COMBO); }

}  // namespace

void fillBackgroundCombo(const CompressionJob& job, HWND dialog) {
  HWND combo = backgroundCombo(dialog);
  for (uint8_t i = 0; i < backgroundCount; i++) {
    const LRESULT at =
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(backgroundColour(i).name));
    // The background's number travels with its entry, for chosenBackground to read back. A failed
    // add returns a negative value and has no entry to number.
    if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
  }
  SendMessageA(combo, CB_SETCURSEL, WPARAM(job.background), 0);
  const BOOL alpha = job.hasAlphaChannel() ? TRUE : FALSE;
  EnableWindow(combo, alpha);
  EnableWindow(GetDlgItem(dialog, IDC_BACKGROUND_LABEL), alpha);
  showBackgroundNote(job, dialog);
}

void showBackgroundNote(const CompressionJob& job, HWND dialog) {
  char text[160] = "";
  if (!job.hasAlphaChannel()) {
    snprintf(text, sizeof text, "No transparency to flatten");
  } else if (job.background == keepColoursUnder) {
    // The choice and the background in effect can differ: a colour chosen but keepColoursUnder in
    // effect gives the memory wording.
    const bool wanted = job.backgroundChoice != keepColoursUnder;
    snprintf(text, sizeof text, "%s",
             wanted ? "Transparency is not kept; not enough memory to flatten: "
                      "transparent pixels keep the colours under them"
                    : "Transparency is not kept: transparent pixels keep the colours under them");
  } else {
    snprintf(text, sizeof text, "Transparency is not kept: the image is flattened onto %s",
             backgroundColour(job.background).word);
  }
  SetDlgItemTextA(dialog, IDC_BACKGROUND_NOTE, text);
}

int chosenBackground(HWND dialog) {
  HWND combo = backgroundCombo(dialog);
  const LRESULT position = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  // Negative when nothing is selected; callers must check for -1 before using the result as a
  // background.
  if (position < 0) return -1;
  const LRESULT entry = SendMessageA(combo, CB_GETITEMDATA, WPARAM(position), 0);
  return entry == CB_ERR ? -1 : int(entry);
}

void showRegionChoice(const CompressionJob& job, HWND dialog) {
  const uint8_t region = job.settings().smoothRegion;
  for (int id : {IDC_BOTH, IDC_FORE, IDC_BACK}) {
    // Without a mask the three buttons are greyed, yet the job's region still shows as checked.
    EnableWindow(GetDlgItem(dialog, id), job.mask ? TRUE : FALSE);
    const bool on = (id == IDC_BOTH && region == Both) || (id == IDC_FORE && region == Fore) ||
                    (id == IDC_BACK && region == Back);
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
  }
}
