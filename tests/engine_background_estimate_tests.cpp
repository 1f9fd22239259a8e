// The dialog run: a whole-image estimate on a worker thread, whose posts the
// test's thread takes as the dialog's loop would. What a completed run counts
// and keeps, how a changed setting or "OK" stops it at the next row, what is
// posted, and that a stream of old settings is never handed on. A run is held
// at a row (on the worker, before the row is fed) until the test asks for a
// stop or lets it go, so that nothing depends on timing.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/job/CompressionJob.h"
#include "helpers/FileBytes.h"
#include "helpers/JpegEncode.h"
#include "helpers/JpegMemoryCounter.h"
#include "helpers/RecordingView.h"
#include "helpers/ScratchFile.h"
#include "helpers/SettingsCases.h"
#include "helpers/TestImage.h"
#include "helpers/Thrown.h"

namespace {

// Holds the worker before row `row` until a stop is asked of its run or the
// test lets it go.
class RowHold {
 public:
  void attach(CompressionJob& job, uint32_t row) {
    job.beforeRow = [this, row](const CompressionRun& run, uint32_t next) {
      if (next != row) return;
      reached_ = true;
      while (!released_ && run.stopRequested() == RunStop::none) Sleep(1);
    };
  }
  void waitUntilHeld() const {
    while (!reached_) Sleep(1);
  }
  void release() { released_ = true; }

 private:
  std::atomic<bool> reached_{false};
  std::atomic<bool> released_{false};
};

// A job in the dialog mode with a recording view. The view is built first, so
// that it outlives the job's worker.
struct DialogRun {
  DialogRun(TestImage&& picture, const CompressionSettings& settings = CompressionSettings())
      : image(std::move(picture)),
        job(std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                             image.rowBytes, image.maskData(),
                                             image.maskRowBytes)) {
    applySettings(*job, settings);
    job->setMode(RunDialog);
    job->view = &view;
  }

  // The dialog's loop for the worker's posts, until the run's end is taken
  // over. Throws the ErrorCode of a failed run.
  void finish() {
    for (;;) {
      const std::pair<RunEvent, uint32_t> post = view.posts->take();
      if (post.first == RunEvent::progressed) {
        job->runProgressed(post.second);
        continue;
      }
      job->runEnded(post.second);
      return;
    }
  }

  // What a measuring run of the same settings counts, the dialog mode kept.
  uint32_t measured() {
    job->setMode(RunMeasure);
    job->run();
    const uint32_t count = job->bytesWritten;
    job->setMode(RunDialog);
    return count;
  }

  // The file a RunWrite run of the job's settings writes.
  std::vector<uint8_t> written() {
    ScratchFile file;
    HANDLE handle = file.open(GENERIC_WRITE);
    job->setOutputFile(handle);
    job->setMode(RunWrite);
    job->run();
    CloseHandle(handle);
    job->setMode(RunDialog);
    return fileBytes(file.path());
  }

  TestImage image;
  RecordingView view;
  std::unique_ptr<CompressionJob> job;
};

struct CompletionCase {
  const char* name;
  CompressionSettings settings;
  bool gray;
  uint32_t height;
};

CompressionSettings smallerFile(CompressionSettings settings) {
  settings.smallerFile = 1;
  return settings;
}

// 720 rows are enough for the spread sample (two dozen bands and more). The
// smaller file's run codes the whole transform at once, with no sample.
const CompletionCase completionCases[] = {
    {"defaults", CompressionSettings(), false, 90},
    {"plain huffman", settingsWith(75, 0, 0, 0), false, 90},
    {"progressive better", settingsWith(60, 0, 1, 1, 1), false, 90},
    {"region fore", settingsWith(80, 40, 0, 1, 0, Fore), false, 90},
    {"gray", settingsWith(40, 10), true, 90},
    {"gray progressive", settingsWith(90, 0, 0, 0, 1), true, 90},
    {"sampled defaults", CompressionSettings(), false, 720},
    {"sampled progressive", settingsWith(50, 10, 0, 1, 1), false, 720},
    {"smaller file", smallerFile(CompressionSettings()), false, 90},
    {"smaller file progressive better", smallerFile(settingsWith(60, 0, 1, 1, 1)), false, 90},
    {"smaller file region fore", smallerFile(settingsWith(80, 40, 0, 1, 0, Fore)), false, 90},
    {"smaller file gray tall", smallerFile(settingsWith(40, 10)), true, 720},
};

// The kept stream is the very file a write of the same settings makes, and the
// counters are a measuring run's.
TEST(BackgroundEstimate, CompletedRunKeepsTheFileThatAWriteMakes) {
  for (const CompletionCase& c : completionCases) {
    SCOPED_TRACE(c.name);
    TestImage image = c.gray ? grayImage(150, c.height, 5) : colourImage(150, c.height, 5);
    addMaskRamp(image);
    DialogRun run(std::move(image), c.settings);
    const uint32_t expected = run.measured();
    const std::vector<uint8_t> file = run.written();
    ASSERT_EQ(file.size(), expected);
    const size_t blocksBefore = jpegMemoryUse().blocks;
    run.job->run();
    EXPECT_EQ(run.job->running, 1);
    run.finish();
    EXPECT_EQ(run.job->bytesWritten, expected);
    EXPECT_EQ(run.job->bytesConsumed, run.job->rawSize);
    EXPECT_EQ(run.job->running, 0);
    EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
    EXPECT_EQ(run.view.runsStarting, 1);
    EXPECT_EQ(run.view.runsStarted, 1);
    EXPECT_EQ(run.view.runsCompleted, 1);
    EXPECT_EQ(run.view.startRuns, 0);
    EXPECT_TRUE(run.view.finishResults.empty());
    const FinishedStream* kept = run.job->completedStream();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(sameSettings(kept->settings(), c.settings));
    EXPECT_EQ(std::vector<uint8_t>(kept->data(), kept->data() + kept->size()), file);
    if (c.height >= 720 && !c.settings.smallerFile) {
      EXPECT_NE(run.job->sampledSize, 0u) << "a tall image is sampled first";
    }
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
    run.finish();
    const TestImage& image = run.image;
    const std::vector<uint8_t> plain = encodeJpeg(
        {image.pixels.data(), image.width, image.height, image.rowBytes, 3}, row.library);
    EXPECT_EQ(run.job->bytesWritten, plain.size());
    const FinishedStream* kept = run.job->completedStream();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(kept->data(), kept->data() + kept->size()), plain);
  }
}

struct StopCase {
  const char* name;
  CompressionSettings settings;
  uint32_t row;
};

// Plain codes write while rows are fed; optimised codes and progressive scans
// write at the end. The last row is the one before the library's last passes.
const StopCase stopCases[] = {
    {"defaults at row 5", CompressionSettings(), 5},
    {"plain codes at row 40", settingsWith(90, 0, 1, 0, 0), 40},
    {"optimised codes at the last row", settingsWith(70, 0, 0, 1, 0), 99},
    {"progressive at row 17", settingsWith(70, 0, 1, 0, 1), 17},
};

TEST(BackgroundEstimate, ChangedSettingsStopTheRunAtItsRowAndRestartItOnce) {
  for (const StopCase& c : stopCases) {
    SCOPED_TRACE(c.name);
    DialogRun run(colourImage(400, 100, 2), c.settings);
    RowHold hold;
    hold.attach(*run.job, c.row);
    const size_t blocksBefore = jpegMemoryUse().blocks;
    run.job->run();
    hold.waitUntilHeld();
    run.job->setQuality(33);
    run.job->setSmoothing(44);
    run.job->setBetterImage(1);
    EXPECT_EQ(run.job->restartPending, 1);
    run.finish();
    EXPECT_EQ(run.job->bytesConsumed, c.row * 400u * 3) << "stopped before the held row";
    EXPECT_EQ(run.view.startRuns, 1) << "one restart for three changes";
    EXPECT_EQ(run.view.runsCompleted, 0);
    EXPECT_EQ(run.job->running, 0);
    EXPECT_EQ(run.job->completedStream(), nullptr);
    EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
    EXPECT_TRUE(run.view.finishResults.empty());

    // WM_START_RUN: the next run starts from nothing and counts the new settings.
    run.job->beforeRow = nullptr;
    const uint32_t expected = run.measured();
    run.job->run();
    run.finish();
    EXPECT_EQ(run.job->bytesWritten, expected);
    EXPECT_EQ(run.view.runsStarting, 2);
    EXPECT_EQ(run.view.runsStarted, 2);
    EXPECT_EQ(run.view.runsCompleted, 1);
    EXPECT_EQ(run.view.startRuns, 1);
    ASSERT_NE(run.job->completedStream(), nullptr);
    EXPECT_EQ(run.job->completedStream()->settings().quality, 33);
  }
}

// "OK" during a run: the end of the dialog is posted once the run has
// stopped, even when a setting changed at the same time.
TEST(BackgroundEstimate, CloseDuringARunPostsTheEndAfterTheRunStopped) {
  for (const StopCase& c : stopCases) {
    SCOPED_TRACE(c.name);
    DialogRun run(colourImage(400, 100, 2), c.settings);
    RowHold hold;
    hold.attach(*run.job, c.row);
    std::vector<int> runningWhenPosted;
    run.view.onFinishDialog = [&] { runningWhenPosted.push_back(run.job->running); };
    const size_t blocksBefore = jpegMemoryUse().blocks;
    run.job->run();
    hold.waitUntilHeld();
    run.job->setQuality(20);
    run.job->requestClose();
    EXPECT_TRUE(run.view.finishResults.empty()) << "not before the run has stopped";
    run.finish();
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

// A run that completed with settings that changed before its end was taken
// over: its stream is not handed on, and a fresh run is asked for.
TEST(BackgroundEstimate, StreamOfOldSettingsIsNeverHandedOn) {
  DialogRun run(colourImage(200, 120, 4));
  run.job->run();
  // Whether or not the worker has finished, its end is taken after the change.
  run.job->setQuality(90);
  EXPECT_EQ(run.job->completedStream(), nullptr);
  run.finish();
  EXPECT_EQ(run.job->completedStream(), nullptr);
  EXPECT_EQ(run.job->takeCompletedStream(), nullptr);
  EXPECT_EQ(run.view.startRuns, 1);
  EXPECT_EQ(run.view.runsCompleted, 0);
  run.job->run();
  run.finish();
  ASSERT_NE(run.job->completedStream(), nullptr);
  EXPECT_EQ(run.job->completedStream()->settings().quality, 90);
  run.job->setQuality(91);
  EXPECT_EQ(run.job->completedStream(), nullptr) << "the dialog's settings moved on";
}

// A WM_START_RUN that arrives while a run is active calls run() again: it
// returns at once and leaves the running estimate as it was.
TEST(BackgroundEstimate, RunCalledDuringARunReturnsAtOnce) {
  DialogRun run(colourImage(100, 100));
  const uint32_t expected = run.measured();
  RowHold hold;
  hold.attach(*run.job, 50);
  run.job->run();
  hold.waitUntilHeld();
  run.job->run();
  EXPECT_EQ(run.job->running, 1);
  EXPECT_EQ(run.view.runsStarted, 1);
  hold.release();
  run.finish();
  EXPECT_EQ(run.view.runsCompleted, 1);
  EXPECT_EQ(run.job->bytesWritten, expected);
}

// A mode change under a run (the dialog torn down) stops it and waits for it,
// without a message; a late post of that run is ignored; nothing is left
// allocated.
TEST(BackgroundEstimate, ModeChangedUnderARunAbandonsIt) {
  DialogRun run(colourImage(100, 100));
  RowHold hold;
  hold.attach(*run.job, 3);
  const size_t blocksBefore = jpegMemoryUse().blocks;
  run.job->run();
  hold.waitUntilHeld();
  run.job->setMode(RunIdle);
  EXPECT_EQ(run.job->running, 0);
  EXPECT_EQ(run.job->bytesConsumed, 3u * 100 * 3);
  std::pair<RunEvent, uint32_t> late = run.view.posts->take();
  while (late.first != RunEvent::ended) late = run.view.posts->take();
  run.job->runEnded(late.second);
  EXPECT_EQ(run.view.startRuns, 0);
  EXPECT_TRUE(run.view.finishResults.empty());
  EXPECT_EQ(run.view.runsCompleted, 0);
  EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
}

// A codec error is a failure of the run: thrown to the dialog when its end
// is taken over, the job idle.
TEST(BackgroundEstimate, CodecErrorLeavesTheRun) {
  DialogRun run(colourImage(70000, 1));
  const size_t blocksBefore = jpegMemoryUse().blocks;
  run.job->run();
  EXPECT_EQ(codeThrownBy([&] { run.finish(); }), errGeneric);
  EXPECT_EQ(run.job->running, 0);
  EXPECT_EQ(run.view.runsStarted, 1);
  EXPECT_EQ(run.view.runsCompleted, 0);
  EXPECT_EQ(jpegMemoryUse().blocks, blocksBefore);
}

// A run that finds no room is no end of the dialog: it is tried once more
// with what the job and the dialog keep between runs freed, and when that
// finds none either the view is told, the job idle and the dialog open. A
// completed run clears the retry, so that the next run that fails for memory
// is tried again.
TEST(BackgroundEstimate, ARunWithoutRoomIsTriedAgainWithTheKeptMemoryFreed) {
  DialogRun run(colourImage(96, 64));
  run.job->run();
  run.finish();
  ASSERT_EQ(run.view.runsCompleted, 1);
  EXPECT_GT(run.job->coefficientStore.bytes(), 0u);
  bool room = false;
  run.job->beforeRow = [&](const CompressionRun&, uint32_t) {
    if (!room) throw errNoMemory;
  };
  const int startsBefore = run.view.startRuns;
  run.job->setQuality(60);
  run.job->run();
  EXPECT_EQ(codeThrownBy([&] { run.finish(); }), 0);
  EXPECT_EQ(run.view.keptMemoryFreed, 1);
  EXPECT_EQ(run.view.startRuns, startsBefore + 2) << "the change's start and the retry";
  EXPECT_EQ(run.job->coefficientStore.bytes(), 0u);
  run.job->run();
  EXPECT_EQ(codeThrownBy([&] { run.finish(); }), 0);
  EXPECT_EQ(run.view.runsWithoutRoom, 1);
  EXPECT_EQ(run.view.keptMemoryFreed, 1);
  EXPECT_EQ(run.view.startRuns, startsBefore + 2);
  EXPECT_EQ(run.job->running, 0);
  EXPECT_EQ(run.view.runsCompleted, 1);
  // With room again a change completes; its next failure is tried again.
  room = true;
  run.job->setQuality(70);
  run.job->run();
  run.finish();
  EXPECT_EQ(run.view.runsCompleted, 2);
  room = false;
  run.job->setQuality(80);
  run.job->run();
  run.finish();
  EXPECT_EQ(run.view.keptMemoryFreed, 2);
  run.job->requestClose();
  EXPECT_EQ(run.view.finishResults, std::vector<intptr_t>(1, 0));
}

}  // namespace
