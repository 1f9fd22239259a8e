/*
 * Runs the modal dialog with the job as its init parameter, keeps the job in dialog mode for that
 * time, and turns the dialog's end code into true, false or, for any other value, a thrown
 * errNoMemory.
 */
#include "dialog/OptionsDialog.h"

#include "dialog/OptionsDialogProc.h"
#include "dialog/OptionsDialogState.h"
#include "engine/job/CompressionJob.h"
#include "resources/ResourceIds.h"
#include "support/ErrorCodes.h"

bool runOptionsDialog(CompressionJob& job, HWND parentWindow, HINSTANCE instance) {
  job.instance = instance;
  job.setMode(RunDialog);
  const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_OPTIONS), parentWindow,
                                         optionsDialogProc, reinterpret_cast<LPARAM>(&job));
  // Stops a run that a dialog destroyed from outside left behind.
  job.setMode(RunIdle);
  if (result == dialogAccepted) return true;
  if (result == dialogCancelled) return false;
  throw errNoMemory;
}
