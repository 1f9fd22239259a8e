// Drives the module's options dialog as a user would while the test's thread
// sits in the module's modal loop: a thread of its own finds the dialog, types
// into its edit boxes (WM_SETTEXT, which sends EN_CHANGE), clicks its buttons
// (BM_CLICK), chooses combo box entries, drags the mouse over it, and reads
// its controls back. Every message crosses to the dialog's thread, which
// handles it in its modal loop (the run's compression is on a worker thread).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "helpers/PersistedState.h"

// The caption's fixed part; a release codename follows.
constexpr char optionsDialogCaption[] = "Kestrel[tm] 4.0 - ";

class DialogHand {
 public:
  explicit DialogHand(HWND dialog) : dialog_(dialog) {}

  HWND dialog() const { return dialog_; }
  HWND item(int id) const { return GetDlgItem(dialog_, id); }
  bool exists() const { return IsWindow(dialog_) != FALSE; }

  std::string text(int id) const;
  std::string caption() const;
  bool enabled(int id) const { return IsWindowEnabled(item(id)) != FALSE; }
  bool ticked(int id) const;

  void type(int id, const char* text) const;
  void click(int id) const;
  // Selects the entry as the user's choice does: CB_SETCURSEL, then the
  // CBN_SELCHANGE that a real choice sends to the dialog.
  void choose(int id, int position) const;
  int chosen(int id) const;

  // A press at `from`, moves in steps, a release at `to`, all in the client
  // coordinates of `window` (the dialog or a pane's window), in the order the
  // mouse would bring them; handled when the call returns.
  void drag(HWND window, POINT from, POINT to, int steps = 4) const;
  // Where a control lies in the dialog's client area.
  RECT itemRect(int id) const;
  // The preview pane's window laid over the placeholder control, if any.
  HWND paneOver(int placeholderId) const;

  // Polls every few milliseconds until the condition holds; false on timeout.
  static bool waitFor(const std::function<bool()>& condition, DWORD milliseconds = 30000);

 private:
  LRESULT send(int id, UINT message, WPARAM wParam, LPARAM lParam) const;

  HWND dialog_;
};

// Runs the script on a thread of its own once the options dialog is shown.
// Should the dialog still be open a while after the script has returned (a
// script that lost its way), Cancel is pressed so that the test ends.
class OptionsDialogDriver {
 public:
  using Script = std::function<void(DialogHand& hand)>;
  // `cleanSlate` false keeps what an earlier dialog of the test left in the
  // registry and the preset file (the test holds a PersistedStateLock
  // across both).
  explicit OptionsDialogDriver(Script script, bool cleanSlate = true);
  ~OptionsDialogDriver();
  OptionsDialogDriver(const OptionsDialogDriver&) = delete;
  OptionsDialogDriver& operator=(const OptionsDialogDriver&) = delete;

  bool sawDialog() const { return sawDialog_; }
  bool hadToCancel() const { return hadToCancel_; }

 private:
  void drive();

  // The dialog reads and writes the module's fixed registry key and preset
  // file: it opens on a clean slate, and no other such test runs meanwhile.
  PersistedStateLock persistedState_;
  Script script_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> sawDialog_{false};
  std::atomic<bool> hadToCancel_{false};
  std::thread thread_;
};

// The options dialog of this process, if one is shown.
HWND findOptionsDialog();

// Counts what the calling thread's message loops take off its queue (a
// WH_GETMESSAGE hook of that thread): the module's modal loop and the target
// search's pump alike. `onTaken` runs on that thread for every message taken,
// so a test can act between one message and the next. One at a time per
// process.
class TakenMessages {
 public:
  TakenMessages();
  ~TakenMessages();
  TakenMessages(const TakenMessages&) = delete;
  TakenMessages& operator=(const TakenMessages&) = delete;

  int count(UINT message) const;
  std::function<void(const MSG& message)> onTaken;

 private:
  static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam);

  HHOOK hook_ = nullptr;
  mutable std::mutex mutex_;
  std::map<UINT, int> counts_;
};
