// The target-size search's bisection over tables of sizes that the tests
// control: which qualities are tried, how the bracket ends, the nearest-size
// rule with its tie, the hard-limit choice, exact hits and "Cancel"; and one
// trial on a real job, which is a whole measuring run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/job/CompressionJob.h"
#include "engine/job/TargetSearch.h"
#include "engine/sizing/SizingRun.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/TestImage.h"
#include "helpers/Thrown.h"
#include "host/Netpbm.h"

namespace {

constexpr uint32_t target20K = 20 * 1024;  // 20 480 bytes

// Counts the progress reports and can ask for "Cancel" after some of them.
class CountingProgress : public SearchProgress {
 public:
  explicit CountingProgress(TargetSearch& search, int cancelAfter = -1)
      : search(search), cancelAfter(cancelAfter) {}
  void showProgress(double scale, double logSpan) override {
    percents.push_back(100 - logSpan * scale);
    if (int(percents.size()) == cancelAfter) search.cancel();
  }
  TargetSearch& search;
  int cancelAfter;
  std::vector<double> percents;
};

// Sizes that grow with quality: `below` at quality 60 and 100 bytes less per
// step down, `above` at quality 61 and 100 bytes more per step up.
std::function<uint32_t(unsigned)> bracketSizes(uint32_t below, uint32_t above) {
  return [=](unsigned quality) {
    return quality <= 60 ? below - (60 - quality) * 100 : above + (quality - 61) * 100;
  };
}

struct SearchRun {
  std::vector<unsigned> trials;
  TargetOutcome outcome;
  unsigned quality;      // what "Find" applies: probe - 1
  int32_t atMostIndex;   // the hard-limit choice
  size_t progressCount;  // reports shown
};

SearchRun runSearch(uint32_t target, const std::function<uint32_t(unsigned)>& sizes,
                    int cancelAfter = -1) {
  TargetSearch search;
  search.begin(target);
  CountingProgress progress(search, cancelAfter);
  SearchRun run;
  search.search(progress, [&](unsigned quality) {
    run.trials.push_back(quality);
    return sizes(quality);
  });
  run.outcome = search.outcome;
  run.quality = qualityOfTargetIndex(search.probe);
  run.atMostIndex = atMostTargetIndex(search, search.outcome);
  run.progressCount = progress.percents.size();
  return run;
}

TEST(TargetSearch, BracketEndsAtTheNearerSizeAndATieTakesTheSmallerFile) {
  const struct Case {
    uint32_t at60, at61;
    unsigned chosen;
  } cases[] = {
      {20000, 20700, 61},  // 220 bytes above against 480 below
      {20300, 20800, 60},  // 180 below against 320 above
      {20280, 20680, 60},  // 200 each: the smaller file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at60 << " / " << c.at61);
    const SearchRun run = runSearch(target20K, bracketSizes(c.at60, c.at61));
    EXPECT_EQ(run.trials, (std::vector<unsigned>{50, 75, 62, 56, 59, 60, 61}));
    EXPECT_EQ(run.outcome, TargetBracketed);
    EXPECT_EQ(run.quality, c.chosen);
    EXPECT_EQ(qualityOfTargetIndex(run.atMostIndex), 60u) << "never above the target";
    EXPECT_EQ(run.progressCount, 7u);
  }
}

TEST(TargetSearch, TargetsBeyondEveryQualityEndAtTheEnds) {
  const SearchRun above = runSearch(1000000, [](unsigned quality) { return 1000 + quality; });
  EXPECT_EQ(above.trials, (std::vector<unsigned>{50, 75, 88, 94, 97, 99, 100}));
  EXPECT_EQ(above.outcome, TargetAboveAll);
  EXPECT_EQ(above.quality, 100u);
  EXPECT_EQ(above.atMostIndex, targetIndexOfQuality100);

  const SearchRun below = runSearch(1024, [](unsigned quality) { return 5000 + quality; });
  EXPECT_EQ(below.trials, (std::vector<unsigned>{50, 24, 11, 5, 2, 0}));
  EXPECT_EQ(below.outcome, TargetBelowAll);
  EXPECT_EQ(below.quality, 0u);
  EXPECT_EQ(below.atMostIndex, targetIndexBelowAll) << "no quality meets a hard limit";
}

TEST(TargetSearch, ExactHitStopsAtOnce) {
  for (unsigned hit : {50u, 62u, 0u}) {
    SCOPED_TRACE(hit);
    const SearchRun run = runSearch(
        target20K, [=](unsigned quality) { return target20K + (int(quality) - int(hit)) * 50; });
    EXPECT_EQ(run.trials.back(), hit);
    EXPECT_EQ(run.outcome, TargetExactHit);
    EXPECT_EQ(run.quality, hit);
    EXPECT_EQ(qualityOfTargetIndex(run.atMostIndex), hit);
    EXPECT_EQ(run.progressCount, run.trials.size() - 1) << "no progress after the hit";
  }
  EXPECT_EQ(runSearch(target20K, [](unsigned) { return target20K; }).trials.size(), 1u);
}

TEST(TargetSearch, CancelStopsAfterTheTrialInProgress) {
  const SearchRun run = runSearch(target20K, bracketSizes(20000, 20700), 2);
  EXPECT_EQ(run.trials, (std::vector<unsigned>{50, 75}));
  EXPECT_EQ(run.outcome, TargetCancelled);
  EXPECT_EQ(run.quality, 75u);
}

TEST(TargetSearch, ProgressClimbsFromFifteenToAHundred) {
  TargetSearch search;
  search.begin(1000000);
  CountingProgress progress(search);
  search.search(progress, [](unsigned quality) { return 1000 + quality; });
  const double expected[] = {15, 30, 45, 58, 70, 85, 100};  // spans 51, 26, 13, 7, 4, 2, 1
  ASSERT_EQ(progress.percents.size(), 7u);
  for (size_t i = 0; i < 7; i++) EXPECT_NEAR(progress.percents[i], expected[i], 0.5) << i;
}

// A search starts afresh each time, whatever the last one left.
TEST(TargetSearch, BeginResetsTheBracket) {
  TargetSearch search;
  search.begin(5);
  CountingProgress progress(search, 1);
  search.search(progress, [](unsigned) { return 10u; });
  search.begin(target20K);
  EXPECT_EQ(search.targetBytes, target20K);
  EXPECT_EQ(search.cancelled, 0);
  EXPECT_EQ(search.probe, 50);
  EXPECT_EQ(search.upper, 102);
  EXPECT_EQ(search.lower, 0);
  EXPECT_EQ(search.upperSize, 268435455u);
  EXPECT_EQ(search.lowerSize, 0u);
}

// A trial on a real job is a whole measuring run at that quality, counted
// exactly as a write would write it; a failed run throws through the search
// with probe at the failed trial.
TEST(TargetSearch, TrialsAreMeasuringRunsOfTheJob) {
  Document photo;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  CompressionJob job(photo.width(), photo.height(), photo.samples(), photo.width() * 3, nullptr, 0);
  job.setMode(RunMeasure);
  TargetSearch search;
  search.setJob(&job);
  std::vector<uint32_t> sizes;
  for (unsigned quality : {10u, 50u, 90u}) {
    sizes.push_back(search.measureQuality(quality));
    EXPECT_EQ(job.settings().quality, quality);
  }
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_LT(sizes[1], sizes[2]);
  job.setQuality(50);
  job.run();
  EXPECT_EQ(job.bytesWritten, sizes[1]);

  TestImage empty = colourImage(5, 0);
  CompressionJob failing(5, 0, empty.pixels.data(), empty.rowBytes, nullptr, 0);
  failing.setMode(RunMeasure);
  search.setJob(&failing);
  search.begin(target20K);
  CountingProgress progress(search);
  EXPECT_EQ(codeThrownBy([&] { search.search(progress); }), errGeneric);
  EXPECT_EQ(search.probe, 51);
  EXPECT_EQ(progress.percents.size(), 0u);
}

}  // namespace

// The speculative search against the sequential one over recorded size tables:
// the same trials reported in the same order, the same outcome and choice,
// for every kind of target (each size exactly, one byte either side, the
// middles between neighbours, which are ties when the sum is even, below
// quality 0 and above quality 100), at every number of trials at once.
struct SizeTable {
  const char* name;
  std::vector<uint32_t> sizes;  // by quality
};

std::vector<SizeTable> recordedTables() {
  std::vector<SizeTable> tables = {{"rising", {}}, {"plateaus", {}}, {"noisy", {}}};
  for (unsigned q = 0; q <= 100; q++) {
    tables[0].sizes.push_back(1000 + q * 137);
    tables[1].sizes.push_back(4000 + (q / 10) * 900);
    tables[2].sizes.push_back(3000 + q * 80 + (q * 7919 % 13) * 25);
  }
  // The real photograph's sizes at every quality, from the sizing engine.
  TestImage photo = colourImage(227, 149, 11);
  SizingSource source;
  source.shape = {photo.width, photo.height, false};
  source.pixels = photo.pixels.data();
  source.rowBytes = photo.rowBytes;
  std::vector<SizingRequestItem> items(101);
  for (unsigned q = 0; q <= 100; q++) items[q].settings.quality = uint8_t(q);
  std::vector<SizingAnswer> answers(101);
  measureAll(source, items.data(), answers.data(), 101, 8);
  tables.push_back({"image", {}});
  for (const SizingAnswer& answer : answers) tables.back().sizes.push_back(answer.bytes);
  return tables;
}

std::vector<uint32_t> targetsFor(const std::vector<uint32_t>& sizes) {
  std::vector<uint32_t> targets = {1, sizes.front() - 1, sizes.back() + 1, sizes.back() * 2};
  for (size_t q = 0; q < sizes.size(); q++) {
    targets.insert(targets.end(), {sizes[q], sizes[q] - 1, sizes[q] + 1});
    if (q + 1 < sizes.size()) targets.push_back((sizes[q] + sizes[q + 1]) / 2);
  }
  return targets;
}

struct SearchTrace {
  std::vector<double> percents;
  TargetOutcome outcome;
  int32_t probe, lower, upper;
  int rounds = 0;
};

SearchTrace sequentialTrace(uint32_t target, const std::vector<uint32_t>& sizes) {
  TargetSearch search;
  search.begin(target);
  CountingProgress progress(search);
  search.search(progress, [&](unsigned quality) { return sizes[quality]; });
  return {progress.percents, search.outcome, search.probe, search.lower, search.upper};
}

SearchTrace roundTrace(uint32_t target, const std::vector<uint32_t>& sizes, int atOnce) {
  TargetSearch search;
  search.begin(target);
  CountingProgress progress(search);
  search.searchInRounds(progress, atOnce, [&](const unsigned* qualities, int count, uint32_t* out) {
    EXPECT_LE(count, atOnce);
    EXPECT_GE(count, 1);
    for (int i = 0; i < count; i++) out[i] = sizes[qualities[i]];
    return true;
  });
  return {progress.percents, search.outcome, search.probe,
          search.lower,      search.upper,   search.rounds};
}

TEST(SpeculativeTargetSearch, ChoosesAsTheSequentialRuleOnRecordedTables) {
  for (const SizeTable& table : recordedTables()) {
    SCOPED_TRACE(table.name);
    for (uint32_t target : targetsFor(table.sizes)) {
      SCOPED_TRACE(target);
      const SearchTrace sequential = sequentialTrace(target, table.sizes);
      for (int atOnce : {1, 2, 3, 4, 7, 8, 16, 101}) {
        SCOPED_TRACE(atOnce);
        const SearchTrace rounds = roundTrace(target, table.sizes, atOnce);
        ASSERT_EQ(rounds.outcome, sequential.outcome);
        ASSERT_EQ(rounds.probe, sequential.probe);
        ASSERT_EQ(rounds.lower, sequential.lower);
        ASSERT_EQ(rounds.upper, sequential.upper);
        ASSERT_EQ(rounds.percents, sequential.percents);
        if (atOnce >= 7) {
          ASSERT_LE(rounds.rounds, 3);
        }
        if (atOnce == 1) {
          const size_t trials = sequential.percents.size() + (sequential.outcome == TargetExactHit);
          ASSERT_EQ(size_t(rounds.rounds), trials) << "one trial a round";
        }
      }
    }
  }
}

// Trials left over after whole levels of the bisection are not idle: they
// take the next level's probes down the likelier way, so that over the
// recorded tables two trials at once take at most two thirds of the rounds
// of one, and every further trial at once takes fewer rounds in all.
TEST(SpeculativeTargetSearch, TrialsLeftOverAfterWholeLevelsSaveRounds) {
  std::vector<int> rounds;
  for (int atOnce = 1; atOnce <= 8; atOnce++) {
    int total = 0;
    for (const SizeTable& table : recordedTables())
      for (uint32_t target : targetsFor(table.sizes))
        total += roundTrace(target, table.sizes, atOnce).rounds;
    rounds.push_back(total);
  }
  EXPECT_LE(3 * rounds[1], 2 * rounds[0]);
  for (size_t i = 1; i < rounds.size(); i++) EXPECT_LT(rounds[i], rounds[i - 1]) << i + 1;
}

// The cases the rule is known by, with seven trials at once: three rounds
// for a search of seven trials, one for an exact hit at the first probe.
TEST(SpeculativeTargetSearch, KnownCasesInThreeRounds) {
  std::vector<uint32_t> sizes(101);
  const struct Case {
    uint32_t at60, at61, target;
    TargetOutcome outcome;
    unsigned quality;
    int rounds;
  } cases[] = {
      {20000, 20700, target20K, TargetBracketed, 61, 3},
      {20300, 20800, target20K, TargetBracketed, 60, 3},
      {20280, 20680, target20K, TargetBracketed, 60, 3},  // the tie: the smaller file
      {20280, 20680, 1000000, TargetAboveAll, 100, 3},
      {20280, 20680, 1024, TargetBelowAll, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    for (unsigned q = 0; q <= 100; q++) sizes[q] = bracketSizes(c.at60, c.at61)(q);
    const SearchTrace trace = roundTrace(c.target, sizes, 7);
    EXPECT_EQ(trace.outcome, c.outcome);
    EXPECT_EQ(qualityOfTargetIndex(trace.probe), c.quality);
    EXPECT_EQ(trace.rounds, c.rounds);
  }
  for (unsigned q = 0; q <= 100; q++) sizes[q] = target20K + (int(q) - 50) * 50;
  const SearchTrace hit = roundTrace(target20K, sizes, 7);
  EXPECT_EQ(hit.outcome, TargetExactHit);
  EXPECT_EQ(qualityOfTargetIndex(hit.probe), 50u);
  EXPECT_EQ(hit.rounds, 1);
}

TEST(SpeculativeTargetSearch, ARoundStoppedByCancelEndsTheSearch) {
  TargetSearch search;
  search.begin(target20K);
  CountingProgress progress(search);
  search.searchInRounds(progress, 7, [](const unsigned*, int, uint32_t*) { return false; });
  EXPECT_EQ(search.outcome, TargetCancelled);
  EXPECT_EQ(search.cancelled, 1);
  EXPECT_TRUE(progress.percents.empty());
}
