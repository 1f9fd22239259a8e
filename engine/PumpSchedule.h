// When a dialog run empties the message queue. Under Wine every look at the
// queue is a round trip to the Wine server, as dear as a preview tile, so the
// run does not pump after every slice: it pumps once the interval has passed
// since the previous pump, and earlier only when the work about to start, as
// long as that kind of work took the last time, would leave the dialog
// without a pump for longer than the gap limit. Most slices are a tile and a
// row; the slice whose row completes a row group of the compressor also
// codes that group; while the library finishes the file each pause comes
// before one row group of a pass; and wherever the compressor has filled a
// block of output, the run pauses too.
#pragma once

#include <stdint.h>

// The kind of work that follows a pause.
enum class RunWork : uint8_t { slice, rowGroupSlice, finishing, output, count };

class PumpSchedule {
 public:
  // Now counts as the last pump. An interval of 0 pumps at every pause.
  void start(uint32_t intervalMicroseconds, uint32_t gapLimitMicroseconds);
  // At a pause between two pieces of work, `next` about to start: true when
  // the run should pump now.
  bool dueBefore(RunWork next);
  // The pump is over: the gap counts again from here.
  void pumped();

 private:
  static int64_t now();

  int64_t interval_ = 0;
  int64_t gapLimit_ = 0;
  int64_t lastPump_ = 0;
  int64_t lastPause_ = 0;
  RunWork current_ = RunWork::slice;
  int64_t lasting_[int(RunWork::count)] = {};  // how long each kind took the last time
};
