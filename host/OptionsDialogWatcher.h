// Accepts the module's options dialog when no one can see the screen: a
// thread that finds the dialog (a top-level dialog of this process whose
// caption starts with "Kestrel[tm] 4.0"), waits until its first estimate has
// completed (the final size beside "JPEG" is filled in), hands over the
// readout line under the previews and presses OK. A dialog that shows no
// estimate within the time allowed is cancelled instead.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/Owners.h"

// What identifies the options dialog, and its controls that the watcher reads.
constexpr char optionsDialogCaptionPrefix[] = "Kestrel[tm] 4.0";
constexpr int optionsReadoutId = 1049;    // the status line: size and download time
constexpr int optionsFinalSizeId = 1064;  // the size after a finished run, beside "JPEG"

class OptionsDialogWatcher {
 public:
  // `onReadout` runs on the watcher's thread with the readout line, just
  // before OK is pressed.
  explicit OptionsDialogWatcher(std::function<void(const std::string&)> onReadout = {},
                                DWORD timeoutMilliseconds = 120000);
  ~OptionsDialogWatcher();
  OptionsDialogWatcher(const OptionsDialogWatcher&) = delete;
  OptionsDialogWatcher& operator=(const OptionsDialogWatcher&) = delete;

  // How many dialogs it accepted, and how many it cancelled for want of an estimate.
  int accepted() const { return accepted_; }
  int timedOut() const { return timedOut_; }

 private:
  void watch();
  // Answers whether the dialog is done with (accepted, cancelled or gone).
  bool attend(HWND dialog, DWORD foundAt);

  const std::function<void(const std::string&)> onReadout_;
  const DWORD timeout_;
  std::atomic<int> accepted_{0};
  std::atomic<int> timedOut_{0};
  // Set when the watcher is destroyed: its thread stops at once, not at its next look.
  OwnedHandle stop_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::thread thread_;
};
