// Drives the About box as a user would, from inside its own modal loop: a
// timer of the calling thread fires while the module runs the box, finds it
// among the thread's windows and runs the steps on it, one per tick, on the
// box's own thread. Messages the steps post go through the box's real loop
// between steps. One driver at a time.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

class AboutBoxDriver {
 public:
  using Step = std::function<void(HWND box)>;

  explicit AboutBoxDriver(std::vector<Step> steps, UINT stepMilliseconds = 50);
  ~AboutBoxDriver();
  AboutBoxDriver(const AboutBoxDriver&) = delete;
  AboutBoxDriver& operator=(const AboutBoxDriver&) = delete;

  // Whether a box was found and the steps ran.
  bool ranAllSteps() const { return next_ == steps_.size() && box_ != nullptr; }
  // Whether the box was still open 3 s after the last step, so that the
  // driver had to end it.
  bool leftOpen() const { return leftOpen_; }
  HWND box() const { return box_; }

 private:
  static void CALLBACK onStepTimer(HWND, UINT, UINT_PTR, DWORD);
  static void CALLBACK onWatchdog(HWND, UINT, UINT_PTR, DWORD);
  void step();

  std::vector<Step> steps_;
  size_t next_ = 0;
  HWND box_ = nullptr;
  UINT_PTR stepTimer_ = 0;
  UINT_PTR watchdog_ = 0;
  bool leftOpen_ = false;
};

// A click on the box's client area, as the mouse sends it.
void postClick(HWND box);
