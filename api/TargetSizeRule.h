// The rule of the target-size search, shared by the module's "Find" and the
// host's find command so that both run literally the same search: a bisection
// over the 101 qualities with one whole measured compression per trial, then
// the nearest size (or, for a hard limit, the largest size not above the
// target). Header-only and free of Win32 and module knowledge.
//
// Quality indices: index i stands for quality i - 1, so 1..101 covers quality
// 0..100; 0 stands for "below quality 0" and 102 for "above quality 100".
#pragma once

#include <math.h>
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

// Whether the search ends after the trial just filed (one that did not hit
// the target exactly); if so `outcome` says how and `probe` holds the choice.
inline bool targetSearchEnds(TargetBracket& bracket, TargetOutcome* outcome) {
  if (bracket.lower == targetIndexOfQuality100) {
    bracket.probe = targetIndexOfQuality100;
    *outcome = TargetAboveAll;
    return true;
  }
  if (bracket.upper == 1) {
    bracket.probe = 1;
    *outcome = TargetBelowAll;
    return true;
  }
  if (bracket.upper - bracket.lower != 1) return false;
  bracket.probe = nearestTargetIndex(bracket);
  *outcome = TargetBracketed;
  return true;
}

// The bisection. `measure(quality)` compresses the whole image at that quality
// and answers its size; `afterTrial(bracket)` runs after every trial that did
// not hit the target exactly (progress, pending input) and answers false to
// stop the search there. At most 7 trials: 102 halves to 1 in 7 steps.
template <typename Measure, typename AfterTrial>
TargetOutcome runTargetSearch(TargetBracket& bracket, Measure&& measure, AfterTrial&& afterTrial) {
  TargetOutcome outcome = TargetCancelled;
  for (;;) {
    bracket.probe = nextTargetProbe(bracket);
    const uint32_t size = measure(qualityOfTargetIndex(bracket.probe));
    if (fileTargetTrial(bracket, size)) return TargetExactHit;
    if (!afterTrial(static_cast<const TargetBracket&>(bracket))) return TargetCancelled;
    if (targetSearchEnds(bracket, &outcome)) return outcome;
  }
}

// The speculative form of the same bisection, for trials measured at once:
// each round measures the probes of the next levels of the bisection's tree
// (1 + 2 + 4 = 7 probes cover three levels), then the sequential rule is
// replayed over the sizes known so far. The choice is always the sequential
// search's own; with 7 or more trials at once it takes 3 rounds instead of 7.
struct TargetProbeTable {
  static constexpr int32_t indexCount = targetIndexAboveAll + 1;
  uint8_t known[indexCount] = {};
  uint32_t size[indexCount] = {};

  void file(unsigned quality, uint32_t bytes) {
    known[quality + 1] = 1;
    size[quality + 1] = bytes;
  }
};

// Whether the probe's file is likelier to come out above the target than
// below: the size interpolated between the bracket's ends, in logarithms (a
// file grows about geometrically with quality), when both ends are measured;
// otherwise above, as a file nearer the middle of the scale mostly is.
inline bool probeLikelyAbove(const TargetBracket& bracket) {
  if (bracket.lower == targetIndexBelowAll || bracket.upper == targetIndexAboveAll ||
      bracket.lowerSize == 0)
    return true;
  const double span = double(bracket.upper - bracket.lower);
  const double at = double(bracket.probe - bracket.lower) / span;
  const double low = log(double(bracket.lowerSize));
  const double predicted = low + (log(double(bracket.upperSize)) - low) * at;
  return predicted > log(double(bracket.targetBytes));
}

// Adds the probes of `levels` levels below the bracket's state to `qualities`
// (each once, none already known), the likelier way of each trial first;
// answers how many there are now.
inline int planTargetLevels(TargetBracket bracket, int levels, const TargetProbeTable& table,
                            unsigned* qualities, int count, int capacity) {
  if (levels <= 0) return count;
  bracket.probe = nextTargetProbe(bracket);
  const unsigned quality = qualityOfTargetIndex(bracket.probe);
  bool planned = table.known[bracket.probe] != 0;
  for (int i = 0; i < count && !planned; i++) planned = qualities[i] == quality;
  if (!planned) {
    if (count == capacity) return count;
    qualities[count++] = quality;
  }
  // The two ways the trial can fall, each one size either side of the target.
  const uint32_t above = bracket.targetBytes + 1, below = bracket.targetBytes - 1;
  const bool aboveFirst = probeLikelyAbove(bracket);
  TargetOutcome outcome;
  for (const uint32_t size : {aboveFirst ? above : below, aboveFirst ? below : above}) {
    TargetBracket next = bracket;
    fileTargetTrial(next, size);
    if (!targetSearchEnds(next, &outcome))
      count = planTargetLevels(next, levels - 1, table, qualities, count, capacity);
  }
  return count;
}

// The levels whose probes fit in `capacity` trials: 1 → 1, 3 → 2, 7 → 3.
constexpr int targetLevelsFor(int capacity) {
  int levels = 1;
  while (levels < 7 && (2 << levels) - 1 <= capacity) levels++;
  return levels;
}

// Replays the sequential bisection from the start over the table, stopping at
// the first probe not measured yet. True when the search has ended (its
// outcome in `outcome`, its choice in bracket.probe); otherwise `bracket` is
// the state before that probe. `afterTrial` is told each replayed trial, as
// the sequential search tells it, and answers false to stop the replay there
// (the search is then not ended).
template <typename AfterTrial>
bool replayTargetSearch(TargetBracket& bracket, const TargetProbeTable& table,
                        TargetOutcome* outcome, AfterTrial&& afterTrial) {
  const uint32_t target = bracket.targetBytes;
  bracket = TargetBracket();
  bracket.targetBytes = target;
  for (;;) {
    const int32_t probe = nextTargetProbe(bracket);
    if (!table.known[probe]) return false;
    bracket.probe = probe;
    if (fileTargetTrial(bracket, table.size[probe])) {
      *outcome = TargetExactHit;
      return true;
    }
    if (!afterTrial(static_cast<const TargetBracket&>(bracket))) return false;
    if (targetSearchEnds(bracket, outcome)) return true;
  }
}

// The probes of the next round for the bracket's state (as replayTargetSearch
// leaves it), at most `capacity`, at least one: whole levels first, then the
// trials left over take probes of the next level, down the likelier ways
// (with two trials a round, the first probe and its likelier successor).
// Answers the count.
inline int planTargetRound(const TargetBracket& bracket, const TargetProbeTable& table,
                           unsigned* qualities, int capacity) {
  if (capacity < 1) capacity = 1;
  const int levels = targetLevelsFor(capacity);
  const int count = planTargetLevels(bracket, levels, table, qualities, 0, capacity);
  return planTargetLevels(bracket, levels + 1, table, qualities, count, capacity);
}
