// Watches this process for the message boxes and dialogs a module shows: a
// thread that looks at the process's top-level dialogs every 20 ms, records
// each new one (caption, text, buttons) and, when no one can see the screen,
// closes it with its OK button, or its default button when it has no OK.
// The caller's thread keeps running the module's modal loop meanwhile.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/Owners.h"

struct SeenDialog {
  std::string caption;
  std::string text;                  // the message box's text (static control 0xFFFF), if any
  std::vector<std::string> buttons;  // texts of its buttons, in window order
  std::string pressed;               // the button it was closed with, "" when closed otherwise
  HWND owner = nullptr;              // the window it belongs to
};

// What the watcher does with a dialog it has recorded.
enum class WatchAction {
  close,    // presses its OK (or default) button
  observe,  // leaves it to the person at the screen
};

class AlertWatcher {
 public:
  // Watches dialogs with exactly this caption; an empty caption watches every
  // dialog but those whose caption starts with `ignoredPrefix` (when given).
  // `onSeen` runs on the watcher's thread before the dialog is closed.
  explicit AlertWatcher(std::string caption = "ALERT",
                        std::function<void(const SeenDialog&)> onSeen = {},
                        WatchAction action = WatchAction::close, std::string ignoredPrefix = {});
  ~AlertWatcher();
  AlertWatcher(const AlertWatcher&) = delete;
  AlertWatcher& operator=(const AlertWatcher&) = delete;

  std::vector<SeenDialog> seen() const;
  size_t count() const;
  void clear();

 private:
  void watch();
  void handle(HWND dialog);

  const std::string caption_;
  const std::function<void(const SeenDialog&)> onSeen_;
  const WatchAction action_;
  const std::string ignoredPrefix_;
  mutable std::mutex mutex_;
  std::vector<SeenDialog> seen_;
  std::vector<HWND> handled_;
  std::map<HWND, int> looks_;  // how often a dialog was seen before it looked complete
  // Set when the watcher is destroyed: its thread stops at once, not at its next look.
  OwnedHandle stop_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::thread thread_;
};

// Reads a dialog's caption, text and buttons (for the watcher and for tests).
SeenDialog describeDialog(HWND dialog);
