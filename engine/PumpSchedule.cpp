/*
 * Decides at each pause whether to pump, by timing the work just done and expecting the next piece
 * to take as long as the last of its kind. start() must come first, and pumped() must follow each
 * pump.
 */
#include "engine/PumpSchedule.h"

#include <windows.h>

namespace {

int64_t ticksPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

int64_t ticksOf(uint32_t microseconds) {
  return int64_t(microseconds) * ticksPerSecond() / 1000000;
}

}  // namespace

int64_t PumpSchedule::now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

void PumpSchedule::start(uint32_t intervalMicroseconds, uint32_t gapLimitMicroseconds) {
  interval_ = ticksOf(intervalMicroseconds);
  gapLimit_ = ticksOf(gapLimitMicroseconds);
  // Until a row group has been timed, expect it to take half the interval.
  lasting_[int(RunWork::slice)] = 0;
  lasting_[int(RunWork::rowGroupSlice)] = interval_ / 2;
  lasting_[int(RunWork::finishing)] = interval_ / 2;
  lasting_[int(RunWork::output)] = 0;
  current_ = RunWork::slice;
  pumped();
}

bool PumpSchedule::dueBefore(RunWork next) {
  if (interval_ <= 0) return true;
  const int64_t time = now();
  lasting_[int(current_)] = time - lastPause_;
  lastPause_ = time;
  current_ = next;
  const int64_t sincePump = time - lastPump_;
  // With an interval of 100 ticks and a gap limit of 120, 80 ticks since the pump plus 50 expected
  // make 130, so it pumps early.
  return sincePump >= interval_ || sincePump + lasting_[int(next)] >= gapLimit_;
}

void PumpSchedule::pumped() {
  lastPump_ = now();
  // Keeps the pump's own time out of the next work's measurement.
  lastPause_ = lastPump_;
}
