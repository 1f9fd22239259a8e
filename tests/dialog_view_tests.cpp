// The options dialog's view of the job on real Win32 controls with the dialog's
// ids: numbers rewritten only when the stored value changes, boxes and radio
// buttons ticked, run requests as WM_START_RUN posts to the dialog's window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>

#include "dialog/ControlIds.h"
#include "dialog/DialogView.h"
#include "dialog/PrivateMessages.h"
#include "engine/CompressionJob.h"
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
    char text[32] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
  }
  void setText(int id, const char* text) const { SetDlgItemTextA(window, id, text); }
  bool ticked(int id) const { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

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
  static void dropMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }

  HWND window;
};

void applyAllSix(CompressionJob& job) {
  job.setQuality(77);
  job.setSmoothing(33);
  job.setOptimizeHuffman(0);
  job.setBetterImage(1);
  job.setProgressive(1);
  job.setSmoothRegion(Fore);
}

class DialogViewTest : public testing::Test {
 protected:
  DialogViewTest() : image(colourImage(8, 8)) { addMask(image, 128); }

  std::unique_ptr<CompressionJob> makeJob(bool withMask = true) {
    return std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                            image.rowBytes, withMask ? image.mask.data() : nullptr,
                                            image.maskRowBytes);
  }

  TestImage image;
};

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

}  // namespace
