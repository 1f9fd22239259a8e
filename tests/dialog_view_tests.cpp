// The options dialog's view of the job on real Win32 controls with the dialog's
// ids: numbers rewritten only when the stored value changes, boxes and radio
// buttons ticked, run requests as WM_START_RUN posts to the dialog's window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "dialog/ControlIds.h"
#include "dialog/DialogView.h"
#include "dialog/MessagePump.h"
#include "engine/job/CompressionJob.h"
#include "engine/progressive/ProgressiveSize.h"
#include "engine/sizing/SizingRun.h"
#include "engine/threads/PrivateMessages.h"
#include "helpers/SmallJobTest.h"
#include "helpers/TestImage.h"

namespace {

// A top-level window carrying the controls the setters touch, under the ids of
// the options dialog.
class ControlsWindow {
 public:
  ControlsWindow() {
    window = CreateWindowExA(0, "STATIC", "options", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    addControl("EDIT", IDC_QUALITY_EDIT, ES_AUTOHSCROLL);
    addControl("EDIT", IDC_SMOOTHING_EDIT, ES_AUTOHSCROLL);
    for (int id : {IDC_PROGRESSIVE, IDC_BETTER_IMAGE, IDC_HUFFMAN}) {
      addControl("BUTTON", id, BS_AUTOCHECKBOX);
    }
    for (int id : {IDC_BOTH, IDC_FORE, IDC_BACK}) {
      addControl("BUTTON", id, BS_AUTORADIOBUTTON);
    }
    addControl("STATIC", IDC_STATUS_LINE, SS_LEFT);
    addControl("STATIC", IDC_FINAL_SIZE, SS_LEFT);
    addControl("BUTTON", IDC_FIND, BS_PUSHBUTTON);
    dropMessages();
  }
  ~ControlsWindow() {
    DestroyWindow(window);
    dropMessages();
  }
  ControlsWindow(const ControlsWindow&) = delete;
  ControlsWindow& operator=(const ControlsWindow&) = delete;

  HWND get() const { return window; }
  std::string text(int id) const {
    char text[96] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
  }
  void setText(int id, const char* text) const { SetDlgItemTextA(window, id, text); }
  bool ticked(int id) const { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
  bool enabled(int id) const { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }

  // From now on counts the texts written into the control.
  void countTextWrites(int id) const {
    HWND control = GetDlgItem(window, id);
    SetWindowLongPtrA(
        control, GWLP_USERDATA,
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc)));
  }
  static int textWrites;

  // Takes the posted WM_START_RUN messages off this thread's queue and counts them.
  static int takeStartRuns() {
    int count = 0;
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_START_RUN, WM_START_RUN, PM_REMOVE)) count++;
    return count;
  }

 private:
  void addControl(const char* className, int id, DWORD style) {
    CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                    nullptr);
  }
  static LRESULT CALLBACK countingProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) textWrites++;
    const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(control, GWLP_USERDATA));
    return CallWindowProcA(original, control, message, wParam, lParam);
  }
  static void dropMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }

  HWND window;
};

int ControlsWindow::textWrites = 0;

class DialogViewTest : public SmallJobTest {};

// Outside RunDialog no run is requested and the number boxes stay as they are.
TEST_F(DialogViewTest, OutsideTheDialogModeNothingIsPosted) {
  ControlsWindow controls;
  for (RunMode mode : {RunIdle, RunWrite, RunMeasure}) {
    SCOPED_TRACE(int(mode));
    controls.setText(IDC_QUALITY_EDIT, "x");
    controls.setText(IDC_SMOOTHING_EDIT, "y");
    auto job = makeJob();
    job->setMode(mode);
    DialogView view(controls.get(), *job);
    job->view = &view;
    applyAllSix(*job);
    EXPECT_EQ(ControlsWindow::takeStartRuns(), 0);
    EXPECT_EQ(controls.text(IDC_QUALITY_EDIT), "x");
    EXPECT_EQ(controls.text(IDC_SMOOTHING_EDIT), "y");
  }
}

TEST_F(DialogViewTest, RequestRunPostsOnceOrMarksTheRunningEstimate) {
  ControlsWindow controls;
  auto job = makeJob();
  job->setMode(RunDialog);
  DialogView view(controls.get(), *job);
  job->view = &view;

  job->setQuality(60);
  EXPECT_EQ(ControlsWindow::takeStartRuns(), 1);
  job->setQuality(60);  // already in force
  job->setProgressive(job->settings().progressive);
  EXPECT_EQ(ControlsWindow::takeStartRuns(), 0);

  job->running = 1;
  job->setQuality(61);
  job->setSmoothing(50);
  job->setSmoothRegion(Back);
  job->setBetterImage(1);
  EXPECT_EQ(ControlsWindow::takeStartRuns(), 0);
  EXPECT_EQ(job->restartPending, 1);
}

TEST_F(DialogViewTest, NumbersAreRewrittenOnlyWhenTheStoredValueChanges) {
  ControlsWindow controls;
  auto job = makeJob();
  job->setMode(RunDialog);
  DialogView view(controls.get(), *job);
  job->view = &view;

  // What the dialog does on EN_CHANGE: the box's text, read as a number.
  auto typeQuality = [&](const char* text) {
    controls.setText(IDC_QUALITY_EDIT, text);
    job->setQuality(static_cast<unsigned>(strtol(text, nullptr, 10)));
  };
  auto typeSmoothing = [&](const char* text) {
    controls.setText(IDC_SMOOTHING_EDIT, text);
    job->setSmoothing(static_cast<unsigned>(strtol(text, nullptr, 10)));
  };
  typeQuality("150");
  EXPECT_EQ(job->settings().quality, 100);
  EXPECT_EQ(controls.text(IDC_QUALITY_EDIT), "100");
  typeQuality("150");  // quality is already 100: the box keeps what was typed
  EXPECT_EQ(controls.text(IDC_QUALITY_EDIT), "150");
  typeSmoothing("-5");
  EXPECT_EQ(job->settings().smoothing, 100);
  EXPECT_EQ(controls.text(IDC_SMOOTHING_EDIT), "100");
  typeSmoothing("");
  EXPECT_EQ(job->settings().smoothing, 0);
  EXPECT_EQ(controls.text(IDC_SMOOTHING_EDIT), "");

  // The target-size search sets quality while measuring: the box stays.
  job->setMode(RunMeasure);
  job->setQuality(42);
  EXPECT_EQ(controls.text(IDC_QUALITY_EDIT), "150");
  ControlsWindow::takeStartRuns();
}

TEST_F(DialogViewTest, SwitchesAndRegionTickTheirControls) {
  ControlsWindow controls;
  auto job = makeJob();
  DialogView view(controls.get(), *job);
  job->view = &view;  // ticked in any mode while the dialog is open

  job->setProgressive(1);
  job->setBetterImage(1);
  job->setOptimizeHuffman(0);
  EXPECT_TRUE(controls.ticked(IDC_PROGRESSIVE));
  EXPECT_TRUE(controls.ticked(IDC_BETTER_IMAGE));
  EXPECT_FALSE(controls.ticked(IDC_HUFFMAN));

  const struct {
    int region;
    int tickedId;
  } regions[] = {{Fore, IDC_FORE}, {Back, IDC_BACK}, {Both, IDC_BOTH}};
  for (const auto& r : regions) {
    job->setSmoothRegion(r.region);
    for (int id : {IDC_BOTH, IDC_FORE, IDC_BACK}) {
      EXPECT_EQ(controls.ticked(id), id == r.tickedId) << "region " << r.region << " id " << id;
    }
  }
}

// The readout through the view as a run drives it: "Find" off and the final
// size cleared at the start, the estimate at every count, the complete line
// and "Find" on at the end. An unchanged text is not written again.
TEST_F(DialogViewTest, ReadoutFollowsTheRunAndSkipsUnchangedTexts) {
  ControlsWindow controls;
  TestImage large = colourImage(101, 100);  // rawSize 30300
  CompressionJob job(large.width, large.height, large.pixels.data(), large.rowBytes, nullptr, 0);
  job.setMode(RunDialog);
  job.speedIndex = 5;  // 56K
  job.setOptimizeHuffman(0);
  DialogView view(controls.get(), job);
  controls.setText(IDC_FINAL_SIZE, "old");
  controls.countTextWrites(IDC_STATUS_LINE);

  view.runStarted();
  EXPECT_FALSE(controls.enabled(IDC_FIND));
  EXPECT_EQ(controls.text(IDC_FINAL_SIZE), "");
  EXPECT_EQ(controls.text(IDC_STATUS_LINE), "Estimated File Size:  656 bytes");

  // Within a tenth of a second of the last refresh the line waits.
  job.bytesWritten = 300;
  job.bytesConsumed = 10100;
  view.showEstimate();
  EXPECT_EQ(controls.text(IDC_STATUS_LINE), "Estimated File Size:  656 bytes");
  Sleep(120);
  view.showEstimate();
  EXPECT_EQ(controls.text(IDC_STATUS_LINE), "Estimated File Size:  900 bytes");
  EXPECT_EQ(ControlsWindow::textWrites, 2);
  Sleep(120);
  for (int i = 0; i < 50; i++) view.showEstimate();  // counters unchanged
  EXPECT_EQ(ControlsWindow::textWrites, 2);

  job.bytesWritten = 3500;
  view.runCompleted();
  EXPECT_TRUE(controls.enabled(IDC_FIND));
  EXPECT_EQ(controls.text(IDC_STATUS_LINE), "File Size:  3500 bytes - 1 seconds @ 56 kbps");
  EXPECT_EQ(controls.text(IDC_FINAL_SIZE), "3 K");
  EXPECT_EQ(ControlsWindow::textWrites, 3);
}

// The worker's poster, called on another thread, only posts: the progress
// and the end reach the dialog's queue with the run's serial.
TEST_F(DialogViewTest, RunPosterPostsTheWorkersNewsToTheDialog) {
  ControlsWindow controls;
  auto job = makeJob();
  DialogView view(controls.get(), *job);
  const RunPoster poster = view.runPoster();
  std::thread worker([&] {
    poster(RunEvent::progressed, 41);
    poster(RunEvent::ended, 41);
  });
  worker.join();
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, controls.get(), WM_RUN_PROGRESS, WM_RUN_ENDED, PM_REMOVE));
  EXPECT_EQ(message.message, WM_RUN_PROGRESS);
  EXPECT_EQ(message.wParam, 41u);
  ASSERT_TRUE(PeekMessageA(&message, controls.get(), WM_RUN_PROGRESS, WM_RUN_ENDED, PM_REMOVE));
  EXPECT_EQ(message.message, WM_RUN_ENDED);
  EXPECT_EQ(message.wParam, 41u);
}

// A new run only asks the costs' trials to stop: they may still be ending
// beside the run's worker, which must not see them. They read the blurred
// copy, which the run's worker makes once and then only reads; what the run
// compresses is then exactly what a measuring run of the same settings
// counts. The next set joins the abandoned ones, and a release leaves no
// thread of the costs.
TEST_F(DialogViewTest, CostsNeverRunBesideADialogRun) {
  ControlsWindow controls;
  TestImage image = colourImage(1200, 900, 7);
  addMaskRamp(image);
  CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes,
                     image.maskData(), image.maskRowBytes);
  job.setSmoothRegion(Fore);
  DialogView view(controls.get(), job);
  job.view = &view;
  job.setMode(RunDialog);
  const uint8_t quality[] = {50, 35, 70};
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    job.setQuality(quality[round]);
    view.costs().measure();
    EXPECT_EQ(view.costs().setsAbandoned(), 0u) << "the set before was joined";
    job.run();
    ASSERT_TRUE(job.running);
    EXPECT_NE(job.blurred.get(), nullptr) << "made before the costs lent it";
    MSG message;
    while (GetMessageA(&message, controls.get(), WM_RUN_ENDED, WM_RUN_ENDED) > 0) {
      job.runEnded(uint32_t(message.wParam));
      if (!job.running) break;
    }
    EXPECT_FALSE(job.running);
    const FinishedStream* stream = job.completedStream();
    ASSERT_NE(stream, nullptr);
    const size_t dialogBytes = stream->size();
    CompressionJob measured(image.width, image.height, image.pixels.data(), image.rowBytes,
                            image.maskData(), image.maskRowBytes);
    measured.setSettings(job.settings());
    measured.setMode(RunMeasure);
    measured.run();
    EXPECT_EQ(dialogBytes, measured.bytesWritten);
  }
  view.costs().release();
  EXPECT_EQ(view.costs().setsAbandoned(), 0u);
  EXPECT_EQ(SizingRun::liveWorkers(), 0);
  EXPECT_EQ(progressiveSizeThreads(), 0);
  job.view = nullptr;
}

// A quit met by the target search's pump is not the pump's to take: it goes
// back for the loop that owns it.
TEST_F(DialogViewTest, PumpLeavesAQuitForItsLoop) {
  PostQuitMessage(7);
  EXPECT_FALSE(dispatchWaitingMessages());
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
}

}  // namespace
