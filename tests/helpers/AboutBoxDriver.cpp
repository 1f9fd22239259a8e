#include "helpers/AboutBoxDriver.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

AboutBoxDriver* current = nullptr;
// How long a box may stay open after the last step before the driver gives up
// on the steps and ends it.
constexpr UINT watchdogMilliseconds = 3000;

BOOL CALLBACK findDialog(HWND window, LPARAM found) {
  char name[16] = "";
  GetClassNameA(window, name, sizeof name);
  if (strcmp(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

HWND visibleDialogOfThisThread() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), findDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

void postClick(HWND box) { PostMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100)); }

AboutBoxDriver::AboutBoxDriver(std::vector<Step> steps, UINT stepMilliseconds)
    : steps_(std::move(steps)) {
  if (current) ADD_FAILURE() << "one About box driver at a time";
  current = this;
  stepTimer_ = SetTimer(nullptr, 0, stepMilliseconds, onStepTimer);
  if (!stepTimer_) ADD_FAILURE() << "no timer for the About box driver";
}

AboutBoxDriver::~AboutBoxDriver() {
  if (stepTimer_) KillTimer(nullptr, stepTimer_);
  if (watchdog_) KillTimer(nullptr, watchdog_);
  current = nullptr;
}

void CALLBACK AboutBoxDriver::onStepTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (current) current->step();
}

void CALLBACK AboutBoxDriver::onWatchdog(HWND, UINT, UINT_PTR, DWORD) {
  if (!current) return;
  KillTimer(nullptr, current->watchdog_);
  current->watchdog_ = 0;
  if (!IsWindow(current->box_)) return;
  current->leftOpen_ = true;
  // Ended the way no user can, so that a box deaf to every input still ends.
  EndDialog(current->box_, 0);
}

void AboutBoxDriver::step() {
  if (!box_) box_ = visibleDialogOfThisThread();
  if (!box_) return;  // not open yet
  if (next_ < steps_.size()) {
    // A step may pump messages of its own: the timer must not run it again.
    const size_t now = next_++;
    steps_[now](box_);
  }
  if (next_ == steps_.size() && stepTimer_) {
    KillTimer(nullptr, stepTimer_);
    stepTimer_ = 0;
    watchdog_ = SetTimer(nullptr, 0, watchdogMilliseconds, onWatchdog);
  }
}
