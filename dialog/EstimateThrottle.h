// How often a running estimate rewrites its line. The counters move every
// 4096 bytes of output, hundreds of times a second on a large image, while
// setting a static control's text costs 0.1 ms and more under Wine and now
// and then several: ten refreshes a second read as live and cost nothing.
#pragma once

#include <windows.h>

class EstimateThrottle {
 public:
  // True, and the time noted, when the last refresh is at least the period old.
  bool due() {
    if (written_ && GetTickCount() - last_ < periodMilliseconds) return false;
    wrote();
    return true;
  }
  // A refresh was written without asking (a run's first guess).
  void wrote() {
    written_ = true;
    last_ = GetTickCount();
  }

 private:
  static constexpr DWORD periodMilliseconds = 100;
  bool written_ = false;
  DWORD last_ = 0;
};
