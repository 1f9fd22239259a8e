#include "dialog/OptionsDialog.h"

#include "dialog/DialogView.h"
#include "engine/CompressionJob.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int optionsDialogId = 101;
constexpr INT_PTR resultOk = 1;
constexpr INT_PTR resultCancel = 2;

CompressionJob* dialogJob = nullptr;
INT_PTR dialogResult = -1;
DialogView* dialogView = nullptr;

INT_PTR CALLBACK optionsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      dialogJob = reinterpret_cast<CompressionJob*>(lParam);
      dialogResult = -1;
      dialogView = new DialogView(window);
      dialogJob->view = dialogView;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        dialogResult = LOWORD(wParam) == IDOK ? resultOk : resultCancel;
        dialogJob->view = nullptr;
        delete dialogView;
        dialogView = nullptr;
        EndDialog(window, dialogResult);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

bool runOptionsDialog(CompressionJob& job, HWND parentWindow, HINSTANCE instance) {
  job.instance = instance;
  job.setMode(RunDialog);
  INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(optionsDialogId), parentWindow,
                                   optionsDialogProc, reinterpret_cast<LPARAM>(&job));
  job.setMode(RunIdle);
  if (result == resultOk) return true;
  if (result == resultCancel) return false;
  throw errNoMemory;
}
