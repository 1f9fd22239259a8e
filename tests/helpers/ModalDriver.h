// Plays the user of a modal dialog that the test's own thread is about to run:
// a second thread waits until a visible dialog with the given caption appears
// among the test thread's windows, then acts on it. Messages sent to the dialog
// from there reach it through its modal loop, as a user's input would. The
// action records what it saw; the test checks it once the dialog has ended.
#pragma once

#include <windows.h>

#include <functional>

class ModalDriver {
 public:
  using Action = std::function<void(HWND dialog)>;

  ModalDriver(const char* caption, Action action);
  // Waits for the driving thread to finish.
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  // Whether the dialog appeared and the action ran; valid after finish().
  bool acted() const { return acted_; }
  void finish();

 private:
  static DWORD WINAPI drive(void* self);
  HWND waitForDialog() const;

  const char* caption_;
  Action action_;
  DWORD testThread_;
  HANDLE thread_ = nullptr;
  bool acted_ = false;
};

// Clicks a dialog's button as the dialog would hear it.
void clickButton(HWND dialog, int id);
// Types characters into a control one WM_CHAR at a time, as the keyboard would.
void typeInto(HWND control, const char* text);
