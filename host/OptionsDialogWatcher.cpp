#include "host/OptionsDialogWatcher.h"

#include <algorithm>

#include "host/WindowText.h"

namespace {

// Short, because an unattended save waits this long after its estimate has finished.
constexpr DWORD pollMilliseconds = 5;

bool isOptionsDialog(HWND window) {
  return windowText(window).rfind(optionsDialogCaptionPrefix, 0) == 0;
}

// What a click on the button sends to its dialog.
void press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

OptionsDialogWatcher::OptionsDialogWatcher(std::function<void(const std::string&)> onReadout,
                                           DWORD timeoutMilliseconds)
    : onReadout_(std::move(onReadout)), timeout_(timeoutMilliseconds) {
  thread_ = std::thread([this] { watch(); });
}

OptionsDialogWatcher::~OptionsDialogWatcher() {
  SetEvent(stop_.get());
  thread_.join();
}

void OptionsDialogWatcher::watch() {
  // Dialogs already answered; a posted OK takes a moment to close its dialog.
  std::vector<HWND> answered;
  HWND current = nullptr;
  DWORD foundAt = 0;
  while (WaitForSingleObject(stop_.get(), 0) == WAIT_TIMEOUT) {
    answered.erase(std::remove_if(answered.begin(), answered.end(),
                                  [](HWND window) { return !IsWindow(window); }),
                   answered.end());
    if (!current) {
      for (HWND dialog : visibleDialogsOfThisProcess())
        if (std::find(answered.begin(), answered.end(), dialog) == answered.end() &&
            isOptionsDialog(dialog)) {
          current = dialog;
          foundAt = GetTickCount();
          break;
        }
    }
    if (current && attend(current, foundAt)) {
      answered.push_back(current);
      current = nullptr;
    }
    WaitForSingleObject(stop_.get(), pollMilliseconds);
  }
}

bool OptionsDialogWatcher::attend(HWND dialog, DWORD foundAt) {
  if (!IsWindow(dialog)) return true;
  // While a box of its own is up (an alert, a prompt) the dialog is disabled:
  // the readout waits until that box is answered.
  const bool ready =
      IsWindowEnabled(dialog) && !windowText(GetDlgItem(dialog, optionsFinalSizeId)).empty();
  if (ready) {
    if (onReadout_) onReadout_(windowText(GetDlgItem(dialog, optionsReadoutId)));
    press(dialog, IDOK);
    accepted_++;
    return true;
  }
  if (GetTickCount() - foundAt >= timeout_) {
    press(dialog, IDCANCEL);
    timedOut_++;
    return true;
  }
  return false;
}
