// The dialog run: a whole-image estimate cut into slices with the messages
// pumped between them. What a completed run counts, how a changed setting or
// "OK" stops it from inside a pump (also while the library finishes the file),
// what is posted, and how the slices are cut.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/CompressionJob.h"
#include "helpers/JpegEncode.h"
#include "helpers/JpegMemoryCounter.h"
#include "helpers/RecordingView.h"
#include "helpers/SettingsCases.h"
#include "helpers/TestImage.h"
#include "helpers/Thrown.h"

namespace {

// A job in the dialog mode with a recording view. The
// pump interval 0 pumps after every slice, as the run's protocol has it without
// the throttle.
struct DialogRun {
  DialogRun(TestImage&& picture, const CompressionSettings& settings = CompressionSettings())
      : image(std::move(picture)),
        job(std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                             image.rowBytes, image.maskData(),
                                             image.maskRowBytes)) {
    applySettings(*job, settings);
    job->setMode(RunDialog);
    job->pumpIntervalMicroseconds = 0;
    job->view = &view;
  }

  // What a measuring run of the same settings counts, the dialog mode kept.
  uint32_t measured() {
    job->setMode(RunMeasure);
    job->run();
    const uint32_t count = job->bytesWritten;
    job->setMode(RunDialog);
    return count;
  }

  uint32_t rowsFed() const { return job->bytesConsumed / (3 * image.width); }

  TestImage image;
  std::unique_ptr<CompressionJob> job;
  RecordingView view;
};

struct CompletionCase {
  const char* name;
  CompressionSettings settings;
  bool gray;
  bool withView;
};

const CompletionCase completionCases[] = {
    {"defaults", CompressionSettings(), false, true},
    {"plain huffman", settingsWith(75, 0, 0, 0), false, true},
    {"progressive better", settingsWith(60, 0, 1, 1, 1), false, true},
    {"region fore", settingsWith(80, 40, 0, 1, 0, Fore), false, true},
    {"gray", settingsWith(40, 10), true, true},
    {"gray progressive", settingsWith(90, 0, 0, 0, 1), true, true},
    {"no view", CompressionSettings(), false, false},
};

TEST(BackgroundEstimate, CompletedRunCountsWhatAMeasuringRunCounts) {
  for (const CompletionCase& c : completionCases) {
    SCOPED_TRACE(c.name);
    TestImage image = c.gray ? grayImage(150, 90, 5) : colourImage(150, 90, 5);
    addMaskRamp(image);
    DialogRun run(std::move(image), c.settings);
    const uint32_t expected = run.measured();
    if (!c.withView) run.job->view = nullptr;
    const size_t blocksBefore = jpegMemoryUse().blocks;
    run.job->run();
    EXPECT_EQ(run.job->bytesWritten, expected);
    EXPECT_EQ(run.job->bytesConsumed, run.job->rawSize);
    EXPECT_EQ(run.job->running, 0);
    EXPECT_EQ(run.job->activeCompressor, nullptr);
    EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
    if (!c.withView) continue;
    EXPECT_EQ(run.view.runsStarted, 1);
    EXPECT_EQ(run.view.runsCompleted, 1);
    EXPECT_GE(run.view.estimates, int(expected / 4096));
    EXPECT_EQ(run.view.startRuns, 0);
    EXPECT_TRUE(run.view.finishResults.empty());
  }
}

// One job keeps its whole-image coefficients from run to run, growing them
// when full-resolution colour needs more: every run still counts what plain
// libjpeg writes for its settings.
TEST(BackgroundEstimate, KeptCoefficientsServeRunsOfOtherSettings) {
  DialogRun run(colourImage(130, 75, 8));
  // Each setting row with what it means to the library: baseline tables at its
  // quality, the smoothing factor (Both), 1 x 1 first component for better
  // image, the simple progression, optimised codes.
  const struct Row {
    CompressionSettings settings;
    LibraryParameters library;
  } rows[] = {
      {CompressionSettings(), {50, 10, false, false, true}},
      {settingsWith(80, 0, 1, 1, 0), {80, 0, true, false, true}},
      {settingsWith(30, 20, 0, 0, 1), {30, 20, false, true, false}},
      {settingsWith(95, 0, 1, 0, 1), {95, 0, true, true, false}},
      {settingsWith(60, 5, 0, 1, 0), {60, 5, false, false, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "quality " << int(row.settings.quality));
    applySettings(*run.job, row.settings);
    run.job->setMode(RunDialog);
    run.job->run();
    const TestImage& image = run.image;
    const size_t plain =
        encodeJpeg({image.pixels.data(), image.width, image.height, image.rowBytes, 3}, row.library)
            .size();
    EXPECT_EQ(run.job->bytesWritten, plain);
  }
}

struct SliceCase {
  uint32_t width;
  uint32_t height;
  size_t slices;
  // Slice number from 1, and the rows fed by its end, read at the pump that
  // follows it.
  std::vector<std::pair<size_t, uint32_t>> checkpoints;
};

// Two rows a slice, the last slice of an odd height one; the run renders no
// preview tiles (the panes render those they show).
const SliceCase sliceCases[] = {
    {2048, 64, 32, {{1, 2}, {31, 62}, {32, 64}}},
    {64, 2048, 1024, {{1, 2}, {1024, 2048}}},
    {33, 33, 17, {{4, 8}, {16, 32}, {17, 33}}},
};

// One colour everywhere: with plain codes its stream stays inside one block,
// so that every pump of the run is a pump between two slices (the run also
// pauses after each full block of output).
TestImage flatImage(uint32_t width, uint32_t height) {
  TestImage image = colourImage(width, height);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      uint8_t* pixel = image.pixel(x, y);
      pixel[0] = 90;
      pixel[1] = 140;
      pixel[2] = 30;
    }
  }
  return image;
}

TEST(BackgroundEstimate, SlicesAreTwoRows) {
  for (const SliceCase& c : sliceCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    DialogRun run(flatImage(c.width, c.height), settingsWith(50, 0, 0, 0));
    std::vector<uint32_t> slices;
    run.view.onPump = [&] { slices.push_back(run.rowsFed()); };
    run.job->run();
    ASSERT_LT(run.job->bytesWritten, 4096u);
    EXPECT_EQ(slices.size(), c.slices);
    for (const auto& checkpoint : c.checkpoints) {
      SCOPED_TRACE(checkpoint.first);
      ASSERT_LE(checkpoint.first, slices.size());
      EXPECT_EQ(slices[checkpoint.first - 1], checkpoint.second);
    }
    EXPECT_EQ(run.view.runsCompleted, 1);
  }
}

// Where a handler changes settings: after a slice; inside the counting
// destination, right after a block of output was counted (plain codes write
// while the rows are fed); or, with optimised codes and progressive scans,
// while the library writes the file in jpeg_finish_compress and calls the
// progress monitor.
enum class StopPoint { afterSlice5, atOutput, whileFinishing };

struct StopCase {
  const char* name;
  CompressionSettings settings;
  StopPoint where;
};

const StopCase stopCases[] = {
    {"after slice 5", CompressionSettings(), StopPoint::afterSlice5},
    {"at a block of plain codes", settingsWith(90, 0, 1, 0, 0), StopPoint::atOutput},
    {"finishing optimised codes", settingsWith(70, 0, 0, 1, 0), StopPoint::whileFinishing},
    {"finishing progressive", settingsWith(70, 0, 1, 0, 1), StopPoint::whileFinishing},
};

TestImage imageFor(StopPoint where) {
  return where == StopPoint::whileFinishing ? flatImage(400, 100) : colourImage(400, 100, 2);
}

// Calls `act` once, at the pump of the case's stop point.
std::function<void()> pumpAt(DialogRun& run, StopPoint where, std::function<void()> act) {
  auto state = std::make_shared<std::pair<int, uint32_t>>(0, 0);  // pumps after the last row, bytes
  auto acted = std::make_shared<bool>(false);
  return [&run, where, act, state, acted] {
    CompressionJob& job = *run.job;
    if (job.bytesConsumed == job.rawSize) state->first++;
    // With the pump interval 0 the first pump that sees more bytes is the one
    // the counting destination makes when it counts them.
    const bool newOutput = job.bytesWritten > state->second;
    state->second = job.bytesWritten;
    bool due = false;
    switch (where) {
      case StopPoint::afterSlice5: due = run.view.pumps == 5; break;
      case StopPoint::atOutput: due = newOutput && job.bytesConsumed < job.rawSize; break;
      // Past the last slice's own pump, only the library's callbacks pump.
      case StopPoint::whileFinishing: due = state->first == 3; break;
    }
    if (!due || *acted) return;
    *acted = true;
    if (where == StopPoint::whileFinishing) {
      // A flat image's codes fit one block: only the progress monitor pumps.
      EXPECT_EQ(job.bytesWritten, 0u);
    }
    if (where == StopPoint::atOutput) {
      // Inside a slice: rows are left to feed.
      EXPECT_LT(job.bytesConsumed, job.rawSize);
    }
    act();
  };
}

TEST(BackgroundEstimate, ChangedSettingsRestartTheRunOnce) {
  for (const StopCase& c : stopCases) {
    SCOPED_TRACE(c.name);
    DialogRun run(imageFor(c.where), c.settings);
    bool changed = false;
    run.view.onPump = pumpAt(run, c.where, [&] {
      changed = true;
      run.job->setQuality(33);
      run.job->setSmoothing(44);
      run.job->setBetterImage(1);
    });
    const size_t blocksBefore = jpegMemoryUse().blocks;
    run.job->run();
    ASSERT_TRUE(changed);
    EXPECT_EQ(run.view.startRuns, 1);
    EXPECT_EQ(run.view.runsCompleted, 0);
    EXPECT_EQ(run.job->running, 0);
    EXPECT_EQ(run.job->activeCompressor, nullptr);
    EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
    EXPECT_TRUE(run.view.finishResults.empty());

    // WM_START_RUN: the next run starts from nothing and counts the new settings.
    const uint32_t expected = run.measured();
    bool checkedStart = false;
    run.view.onPump = [&] {
      if (checkedStart) return;
      checkedStart = true;
      EXPECT_EQ(run.rowsFed(), 2u);
      EXPECT_EQ(run.job->bytesWritten, 0u);
    };
    run.job->run();
    EXPECT_TRUE(checkedStart);
    EXPECT_EQ(run.job->bytesWritten, expected);
    EXPECT_EQ(run.view.runsStarted, 2);
    EXPECT_EQ(run.view.runsCompleted, 1);
    EXPECT_EQ(run.view.startRuns, 1);
  }
}

// "OK" during a run: the end of the dialog is posted once the run has
// stopped, even when a setting changed in the same slice.
TEST(BackgroundEstimate, CloseDuringARunPostsTheEndAfterTheRunStopped) {
  for (const StopCase& c : stopCases) {
    SCOPED_TRACE(c.name);
    DialogRun run(imageFor(c.where), c.settings);
    bool closed = false;
    run.view.onPump = pumpAt(run, c.where, [&] {
      closed = true;
      run.job->setQuality(20);
      run.job->requestClose();
      EXPECT_TRUE(run.view.finishResults.empty());
    });
    std::vector<int> runningWhenPosted;
    run.view.onFinishDialog = [&] { runningWhenPosted.push_back(run.job->running); };
    const size_t blocksBefore = jpegMemoryUse().blocks;
    run.job->run();
    ASSERT_TRUE(closed);
    EXPECT_EQ(run.view.finishResults, std::vector<intptr_t>{0});
    EXPECT_EQ(runningWhenPosted, std::vector<int>{0});
    EXPECT_EQ(run.view.startRuns, 0);
    EXPECT_EQ(run.view.runsCompleted, 0);
    EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
  }
}

TEST(BackgroundEstimate, CloseWhileIdlePostsTheEndAtOnce) {
  DialogRun run(colourImage(40, 40));
  run.job->requestClose();
  EXPECT_EQ(run.view.finishResults, std::vector<intptr_t>{0});
  EXPECT_EQ(run.job->closeRequested, 1);
}

// A WM_START_RUN dispatched by the run's own pump calls run() again: it
// returns at once and leaves the running estimate as it was.
TEST(BackgroundEstimate, RunCalledFromAPumpReturnsAtOnce) {
  DialogRun run(colourImage(100, 100));
  const uint32_t expected = run.measured();
  int nestedCalls = 0;
  run.view.onPump = [&] {
    const uint32_t consumed = run.job->bytesConsumed;
    run.job->run();
    nestedCalls++;
    EXPECT_EQ(run.job->bytesConsumed, consumed);
    EXPECT_EQ(run.job->running, 1);
  };
  run.job->run();
  EXPECT_GT(nestedCalls, 0);
  EXPECT_EQ(run.view.runsStarted, 1);
  EXPECT_EQ(run.view.runsCompleted, 1);
  EXPECT_EQ(run.job->bytesWritten, expected);
}

// A handler that switches the mode under a run (the dialog torn down) ends
// it without a message; nothing is left allocated.
TEST(BackgroundEstimate, ModeChangedUnderARunAbandonsIt) {
  DialogRun run(colourImage(100, 100));
  run.view.onPump = [&] {
    if (run.view.pumps == 3) run.job->setMode(RunIdle);
  };
  const size_t blocksBefore = jpegMemoryUse().blocks;
  run.job->run();
  EXPECT_EQ(run.view.pumps, 3);
  EXPECT_EQ(run.view.startRuns, 0);
  EXPECT_TRUE(run.view.finishResults.empty());
  EXPECT_EQ(run.view.runsCompleted, 0);
  EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
}

// A codec error is a failure of the run: thrown to the dialog, the job idle.
TEST(BackgroundEstimate, CodecErrorLeavesTheRun) {
  DialogRun run(colourImage(70000, 1));
  const size_t blocksBefore = jpegMemoryUse().blocks;
  EXPECT_EQ(codeThrownBy([&] { run.job->run(); }), errGeneric);
  EXPECT_EQ(run.job->running, 0);
  EXPECT_EQ(run.view.runsStarted, 1);
  EXPECT_EQ(run.view.runsCompleted, 0);
  EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
}

}  // namespace
