// The dialog procedure of the options dialog (dialog IDD_OPTIONS). The job
// comes as WM_INITDIALOG's lParam.
#pragma once

#include <windows.h>

INT_PTR CALLBACK optionsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
