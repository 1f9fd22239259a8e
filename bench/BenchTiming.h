// Side-by-side timing: the module and its plain-libjpeg counterpart run in
// turns, so that both see the same machine, caches and Wine, and the best of
// several turns stands for each.
#pragma once

#include <windows.h>

inline double secondsNow() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

template <typename Action>
double secondsOf(Action action) {
  const double start = secondsNow();
  action();
  return secondsNow() - start;
}

struct PairTimes {
  double ours;
  double plain;
  // The goal's direction: above 1 when ours is faster.
  double ratio() const { return plain / ours; }
};

// The best time of each of two actions over turns alternating between them.
template <typename Ours, typename Plain>
PairTimes bestOfTurns(int turns, Ours ours, Plain plain) {
  PairTimes best = {1e30, 1e30};
  for (int i = 0; i < turns; i++) {
    const double oursTime = secondsOf(ours);
    const double plainTime = secondsOf(plain);
    if (oursTime < best.ours) best.ours = oursTime;
    if (plainTime < best.plain) best.plain = plainTime;
  }
  return best;
}
