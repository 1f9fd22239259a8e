// When a dialog run empties the message queue. Under Wine every look at the
// queue is a round trip to the Wine server, as dear as a preview tile, so the
// run pumps only once a set interval has passed since its previous pump
// instead of after every slice.
#pragma once

#include <stdint.h>
#include <windows.h>

class PumpClock {
 public:
  // Now counts as the last pump; the interval is the least time between two.
  void start(uint32_t intervalMicroseconds) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    interval_ = int64_t(intervalMicroseconds) * frequency.QuadPart / 1000000;
    pumped();
  }
  // The interval has passed since the last pump.
  bool due() const { return interval_ <= 0 || now() - last_ >= interval_; }
  void pumped() { last_ = now(); }

 private:
  static int64_t now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
  }

  int64_t interval_ = 0;
  int64_t last_ = 0;
};
