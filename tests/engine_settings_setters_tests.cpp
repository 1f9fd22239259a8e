// The six setters of the compression job: clamping, the smoothed source's
// stale flag, run requests as WM_START_RUN posts, and the options dialog's
// controls brought into line, on real Win32 controls with the dialog's ids.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>

#include "engine/CompressionJob.h"
#include "engine/OptionsControls.h"
#include "engine/PrivateMessages.h"
#include "helpers/TestImage.h"

namespace {

// A top-level window carrying the controls the setters touch, under the ids of
// the options dialog.
class ControlsWindow {
 public:
  ControlsWindow() {
    window = CreateWindowExA(0, "STATIC", "options", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    addControl("EDIT", qualityEditId, ES_AUTOHSCROLL);
    addControl("EDIT", smoothingEditId, ES_AUTOHSCROLL);
    for (int id : {progressiveBoxId, betterImageBoxId, huffmanBoxId}) {
      addControl("BUTTON", id, BS_AUTOCHECKBOX);
    }
    for (int id : {bothButtonId, foreButtonId, backButtonId}) {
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

class SettingsSetters : public testing::Test {
 protected:
  SettingsSetters() : image(colourImage(8, 8)) { addMask(image, 128); }

  std::unique_ptr<CompressionJob> makeJob(bool withMask = true) {
    return std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                            image.rowBytes, withMask ? image.mask.data() : nullptr,
                                            image.maskRowBytes);
  }

  TestImage image;
};

TEST_F(SettingsSetters, ClampValuesIntoTheirRange) {
  struct Case {
    const char* name;
    void (*set)(CompressionJob&);
    bool withMask;
    CompressionSettings expected;  // the defaults with one field changed
  };
  auto expect = [](uint8_t CompressionSettings::*field, uint8_t value) {
    CompressionSettings settings;
    settings.*field = value;
    return settings;
  };
  const Case cases[] = {
      {"quality 150", [](CompressionJob& j) { j.setQuality(150); }, true,
       expect(&CompressionSettings::quality, 100)},
      {"quality -5", [](CompressionJob& j) { j.setQuality(static_cast<unsigned>(-5)); }, true,
       expect(&CompressionSettings::quality, 100)},
      {"quality 0", [](CompressionJob& j) { j.setQuality(0); }, true,
       expect(&CompressionSettings::quality, 0)},
      {"smoothing 101", [](CompressionJob& j) { j.setSmoothing(101); }, true,
       expect(&CompressionSettings::smoothing, 100)},
      {"smoothing -1", [](CompressionJob& j) { j.setSmoothing(static_cast<unsigned>(-1)); }, true,
       expect(&CompressionSettings::smoothing, 100)},
      {"region 3", [](CompressionJob& j) { j.setSmoothRegion(3); }, true,
       expect(&CompressionSettings::smoothRegion, Both)},
      {"region -1", [](CompressionJob& j) { j.setSmoothRegion(-1); }, true,
       expect(&CompressionSettings::smoothRegion, Both)},
      {"region Back", [](CompressionJob& j) { j.setSmoothRegion(Back); }, true,
       expect(&CompressionSettings::smoothRegion, Back)},
      {"Fore without mask", [](CompressionJob& j) { j.setSmoothRegion(Fore); }, false,
       expect(&CompressionSettings::smoothRegion, Both)},
      {"Back without mask", [](CompressionJob& j) { j.setSmoothRegion(Back); }, false,
       expect(&CompressionSettings::smoothRegion, Both)},
      {"progressive", [](CompressionJob& j) { j.setProgressive(1); }, true,
       expect(&CompressionSettings::progressive, 1)},
      {"better image", [](CompressionJob& j) { j.setBetterImage(1); }, true,
       expect(&CompressionSettings::betterImage, 1)},
      {"huffman off", [](CompressionJob& j) { j.setOptimizeHuffman(0); }, true,
       expect(&CompressionSettings::optimizeHuffman, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = makeJob(c.withMask);
    c.set(*job);
    EXPECT_EQ(memcmp(&job->settings(), &c.expected, sizeof c.expected), 0);
  }
}

TEST_F(SettingsSetters, OnlySmoothingAndRegionMakeTheSmoothedSourceStale) {
  struct Case {
    const char* name;
    void (*set)(CompressionJob&);
    uint8_t stale;
  };
  const Case cases[] = {
      {"quality", [](CompressionJob& j) { j.setQuality(80); }, 0},
      {"progressive", [](CompressionJob& j) { j.setProgressive(1); }, 0},
      {"better image", [](CompressionJob& j) { j.setBetterImage(1); }, 0},
      {"huffman", [](CompressionJob& j) { j.setOptimizeHuffman(0); }, 0},
      {"smoothing", [](CompressionJob& j) { j.setSmoothing(20); }, 1},
      {"smoothing unchanged", [](CompressionJob& j) { j.setSmoothing(10); }, 0},
      {"region", [](CompressionJob& j) { j.setSmoothRegion(Fore); }, 1},
      {"region unchanged", [](CompressionJob& j) { j.setSmoothRegion(Both); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = makeJob();
    job->smoothedStale = 0;
    c.set(*job);
    EXPECT_EQ(job->smoothedStale, c.stale);
  }
}

void applyAllSix(CompressionJob& job) {
  job.setQuality(77);
  job.setSmoothing(33);
  job.setOptimizeHuffman(0);
  job.setBetterImage(1);
  job.setProgressive(1);
  job.setSmoothRegion(Fore);
}

// The shell's write: no dialog, so the setters only store, whatever the mode.
TEST_F(SettingsSetters, WithoutADialogTheSettersOnlyStore) {
  for (RunMode mode : {RunIdle, RunWrite, RunMeasure, RunDialog}) {
    SCOPED_TRACE(int(mode));
    auto job = makeJob();
    job->setMode(mode);
    applyAllSix(*job);
    EXPECT_EQ(job->settings().quality, 77);
    EXPECT_EQ(job->settings().smoothRegion, Fore);
    EXPECT_EQ(ControlsWindow::takeStartRuns(), 0);
    EXPECT_EQ(job->restartPending, 0);
  }
}

// Outside RunDialog no run is requested and the number boxes stay as they are.
TEST_F(SettingsSetters, OutsideTheDialogModeNothingIsPosted) {
  ControlsWindow controls;
  for (RunMode mode : {RunIdle, RunWrite, RunMeasure}) {
    SCOPED_TRACE(int(mode));
    controls.setText(qualityEditId, "x");
    controls.setText(smoothingEditId, "y");
    auto job = makeJob();
    job->setMode(mode);
    job->dialogWindow = controls.get();
    applyAllSix(*job);
    EXPECT_EQ(ControlsWindow::takeStartRuns(), 0);
    EXPECT_EQ(controls.text(qualityEditId), "x");
    EXPECT_EQ(controls.text(smoothingEditId), "y");
  }
}

TEST_F(SettingsSetters, RequestRunPostsOnceOrMarksTheRunningEstimate) {
  ControlsWindow controls;
  auto job = makeJob();
  job->setMode(RunDialog);
  job->dialogWindow = controls.get();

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

TEST_F(SettingsSetters, NumbersAreRewrittenOnlyWhenTheStoredValueChanges) {
  ControlsWindow controls;
  auto job = makeJob();
  job->setMode(RunDialog);
  job->dialogWindow = controls.get();

  // What the dialog does on EN_CHANGE: the box's text, read as a number.
  auto typeQuality = [&](const char* text) {
    controls.setText(qualityEditId, text);
    job->setQuality(static_cast<unsigned>(strtol(text, nullptr, 10)));
  };
  auto typeSmoothing = [&](const char* text) {
    controls.setText(smoothingEditId, text);
    job->setSmoothing(static_cast<unsigned>(strtol(text, nullptr, 10)));
  };
  typeQuality("150");
  EXPECT_EQ(job->settings().quality, 100);
  EXPECT_EQ(controls.text(qualityEditId), "100");
  typeQuality("150");  // quality is already 100: the box keeps what was typed
  EXPECT_EQ(controls.text(qualityEditId), "150");
  typeSmoothing("-5");
  EXPECT_EQ(job->settings().smoothing, 100);
  EXPECT_EQ(controls.text(smoothingEditId), "100");
  typeSmoothing("");
  EXPECT_EQ(job->settings().smoothing, 0);
  EXPECT_EQ(controls.text(smoothingEditId), "");

  // The target-size search sets quality while measuring: the box stays.
  job->setMode(RunMeasure);
  job->setQuality(42);
  EXPECT_EQ(controls.text(qualityEditId), "150");
  ControlsWindow::takeStartRuns();
}

TEST_F(SettingsSetters, SwitchesAndRegionTickTheirControls) {
  ControlsWindow controls;
  auto job = makeJob();
  job->dialogWindow = controls.get();  // ticked in any mode while the dialog is open

  job->setProgressive(1);
  job->setBetterImage(1);
  job->setOptimizeHuffman(0);
  EXPECT_TRUE(controls.ticked(progressiveBoxId));
  EXPECT_TRUE(controls.ticked(betterImageBoxId));
  EXPECT_FALSE(controls.ticked(huffmanBoxId));

  const struct {
    int region;
    int tickedId;
  } regions[] = {{Fore, foreButtonId}, {Back, backButtonId}, {Both, bothButtonId}};
  for (const auto& r : regions) {
    job->setSmoothRegion(r.region);
    for (int id : {bothButtonId, foreButtonId, backButtonId}) {
      EXPECT_EQ(controls.ticked(id), id == r.tickedId) << "region " << r.region << " id " << id;
    }
  }
}

TEST_F(SettingsSetters, PresetAppliesAllSixAndGivesBothWithoutAMask) {
  PresetRecord preset;
  preset.settings.quality = 91;
  preset.settings.smoothing = 0;
  preset.settings.betterImage = 1;
  preset.settings.optimizeHuffman = 0;
  preset.settings.progressive = 1;
  preset.settings.smoothRegion = Back;

  auto masked = makeJob();
  masked->applyPreset(preset);
  EXPECT_EQ(memcmp(&masked->settings(), &preset.settings, sizeof preset.settings), 0);

  auto unmasked = makeJob(false);
  unmasked->applyPreset(preset);
  CompressionSettings expected = preset.settings;
  expected.smoothRegion = Both;
  EXPECT_EQ(memcmp(&unmasked->settings(), &expected, sizeof expected), 0);
}

// The presets combo box hands over its selected position, -1 when none is.
TEST_F(SettingsSetters, SelectedPresetIsAppliedAndPositionsOutsideTheListAreNot) {
  auto job = makeJob();
  job->selectPreset(0);  // no list before the dialog opens
  EXPECT_EQ(job->settings().quality, CompressionSettings().quality);

  job->presets = new PresetList;
  for (uint8_t quality : {20, 40, 60}) {
    auto* record = new PresetRecord;
    record->settings.quality = quality;
    record->settings.progressive = quality == 40;
    job->presets->append(record);
  }
  job->selectPreset(1);
  EXPECT_EQ(job->settings().quality, 40);
  EXPECT_EQ(job->settings().progressive, 1);
  for (unsigned outside : {3u, unsigned(-1)}) {
    job->selectPreset(outside);
    EXPECT_EQ(job->settings().quality, 40) << outside;
  }
  job->selectPreset(2);
  EXPECT_EQ(job->settings().quality, 60);
  EXPECT_EQ(job->settings().progressive, 0);
  // The job's destruction deletes the list and its three records.
}

}  // namespace
