#include "dialog/OptionsDialog.h"

#include "dialog/OptionsDialogProc.h"
#include "dialog/OptionsDialogState.h"
#include "engine/CompressionJob.h"
#include "resources/ResourceIds.h"
#include "support/ErrorCodes.h"

bool runOptionsDialog(CompressionJob& job, HWND parentWindow, HINSTANCE instance) {
  job.instance = instance;
  job.setMode(RunDialog);
  const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_OPTIONS), parentWindow,
                                         optionsDialogProc, reinterpret_cast<LPARAM>(&job));
  // A dialog destroyed from outside (its owner went away) never saw
  // WM_FINISH_DIALOG: its controls go now, and the job keeps no view of it.
  teardownDialog(true);
  dialogJob = nullptr;
  job.setMode(RunIdle);
  if (result == dialogAccepted) return true;
  if (result == dialogCancelled) return false;
  throw errNoMemory;
}
