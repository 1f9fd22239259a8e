/*
 * Asks for one line of text in a modal dialog and writes it to the caller's buffer only on OK. The
 * request lives on promptForText's stack; its address travels through WM_INITDIALOG into
 * DWLP_USER, where acceptPrompt finds it again. That pointer stays good because DialogBoxParamA
 * does not return before the dialog has ended.
 */
#include "dialog/NamePrompt.h"

#include "dialog/ControlIds.h"
#include "resources/ResourceIds.h"
#include "support/PromptClose.h"

namespace {

// What the prompt's dialog procedure works on, handed over at WM_INITDIALOG.
struct PromptRequest {
  char* text;
  int capacity;
  const char* prompt;
  const char* caption;
};

void initPrompt(HWND window, const PromptRequest& request) {
  SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&request));
  SetWindowTextA(window, request.caption);
  SetDlgItemTextA(window, IDC_PROMPT_TEXT, request.prompt);
  SetDlgItemTextA(window, IDC_PROMPT_EDIT, request.text);
  // One character is left for the terminator: a capacity of 32 lets 31 be typed.
  SendDlgItemMessageA(window, IDC_PROMPT_EDIT, EM_LIMITTEXT,
                      static_cast<WPARAM>(request.capacity - 1), 0);
}

// GetDlgItemTextA copies at most capacity - 1 characters and always
// terminates them.
void acceptPrompt(HWND window) {
  const auto* request =
      reinterpret_cast<const PromptRequest*>(GetWindowLongPtrA(window, DWLP_USER));
  GetDlgItemTextA(window, IDC_PROMPT_EDIT, request->text, request->capacity);
  endDialogPromptly(window, IDOK);
}

INT_PTR CALLBACK promptDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      initPrompt(window, *reinterpret_cast<const PromptRequest*>(lParam));
      return TRUE;
    case WM_COMMAND:
      // Enter and Escape arrive here too, as the dialog manager turns them into IDOK and IDCANCEL.
      if (LOWORD(wParam) == IDOK) {
        acceptPrompt(window);
      } else if (LOWORD(wParam) == IDCANCEL) {
        endDialogPromptly(window, IDCANCEL);
      }
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

bool promptForText(HWND parent, HINSTANCE instance, char* text, int capacity, const char* prompt,
                   const char* caption) {
  if (!text || capacity < 1) return false;
  const PromptRequest request{text, capacity, prompt, caption};
  // A dialog that cannot be created returns 0 or -1, so it counts as not accepted.
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_NAME_PROMPT), parent, promptDialogProc,
                         reinterpret_cast<LPARAM>(&request)) == IDOK;
}
