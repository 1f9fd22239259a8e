// The rule of the target-size search, shared by the module's "Find" and the
// host's find command so that both run literally the same search: a bisection
// over the 101 qualities with one whole measured compression per trial, then
// the nearest size (or, for a hard limit, the largest size not above the
// target). Header-only and free of Win32 and module knowledge.
//
// Quality indices: index i stands for quality i - 1, so 1..101 covers quality
// 0..100; 0 stands for "below quality 0" and 102 for "above quality 100".
#pragma once

#include <stdint.h>

constexpr int32_t targetIndexBelowAll = 0;
constexpr int32_t targetIndexOfQuality100 = 101;
constexpr int32_t targetIndexAboveAll = 102;
// What the bracket's open upper end "measures": larger than any real target.
constexpr uint32_t targetSizeAboveAll = 268435455;

struct TargetBracket {
  uint32_t targetBytes = 0;
  int32_t probe = 50;                   // the index tried last, and finally the chosen one
  int32_t upper = targetIndexAboveAll;  // smallest index known to give a larger file
  int32_t lower = targetIndexBelowAll;  // largest index known to give a smaller file
  uint32_t upperSize = targetSizeAboveAll;
  uint32_t lowerSize = 0;
};

// How a search ended; the chosen index is then in `probe`.
enum TargetOutcome : uint8_t {
  TargetExactHit,   // a trial gave exactly the target
  TargetBracketed,  // two neighbouring qualities enclose the target
  TargetAboveAll,   // even quality 100 stays below the target
  TargetBelowAll,   // even quality 0 exceeds the target
  TargetCancelled,  // stopped after a trial; probe is that trial
};

constexpr unsigned qualityOfTargetIndex(int32_t index) { return unsigned(index - 1); }

// The middle of the bracket, rounded down.
constexpr int32_t nextTargetProbe(const TargetBracket& bracket) {
  return (bracket.upper + bracket.lower) / 2;
}

// Files the size measured at `probe`. True when it is exactly the target: the
// search stops there.
inline bool fileTargetTrial(TargetBracket& bracket, uint32_t size) {
  if (size == bracket.targetBytes) return true;
  if (size > bracket.targetBytes) {
    bracket.upperSize = size;
    bracket.upper = bracket.probe;
  } else {
    bracket.lowerSize = size;
    bracket.lower = bracket.probe;
  }
  return false;
}

// The index whose size lies nearer to the target; on a tie the smaller file.
// Both sizes lie strictly on their side of the target, so neither difference
// wraps.
constexpr int32_t nearestTargetIndex(const TargetBracket& bracket) {
  return bracket.upperSize - bracket.targetBytes < bracket.targetBytes - bracket.lowerSize
             ? bracket.upper
             : bracket.lower;
}

// For a hard limit: the largest measured index whose file is not above the
// target, or targetIndexBelowAll when even quality 0 exceeds it (or the search
// was cancelled before any trial came out at or below the target).
constexpr int32_t atMostTargetIndex(const TargetBracket& bracket, TargetOutcome outcome) {
  return outcome == TargetExactHit ? bracket.probe : bracket.lower;
}

// The bisection. `measure(quality)` compresses the whole image at that quality
// and answers its size; `afterTrial(bracket)` runs after every trial that did
// not hit the target exactly (progress, pending input) and answers false to
// stop the search there. At most 7 trials: 102 halves to 1 in 7 steps.
template <typename Measure, typename AfterTrial>
TargetOutcome runTargetSearch(TargetBracket& bracket, Measure&& measure, AfterTrial&& afterTrial) {
  for (;;) {
    bracket.probe = nextTargetProbe(bracket);
    const uint32_t size = measure(qualityOfTargetIndex(bracket.probe));
    if (fileTargetTrial(bracket, size)) return TargetExactHit;
    if (!afterTrial(static_cast<const TargetBracket&>(bracket))) return TargetCancelled;
    if (bracket.lower == targetIndexOfQuality100) {
      bracket.probe = targetIndexOfQuality100;
      return TargetAboveAll;
    }
    if (bracket.upper == 1) {
      bracket.probe = 1;
      return TargetBelowAll;
    }
    if (bracket.upper - bracket.lower == 1) break;
  }
  bracket.probe = nearestTargetIndex(bracket);
  return TargetBracketed;
}
