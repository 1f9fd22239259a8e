// The six setters of the compression job: clamping, the smoothed source's
// stale flag, run requests, and what they show through the job's view (here a
// recording one; the dialog's own view on real controls has its own tests).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>

#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"
#include "helpers/RecordingView.h"
#include "helpers/SmallJobTest.h"
#include "helpers/TestImage.h"

namespace {

// Adds nothing to the shared fixture but the suite's name. GoogleTest builds a new fixture object
// for each test, and the tests make their own jobs, so a setting changed in one cannot reach the
// next.
class SettingsSetters : public SmallJobTest {};

TEST_F(SettingsSetters, ClampValuesIntoTheirRange) {
  // The setters are held as plain function pointers, which works because the lambdas in the table
  // capture nothing; a case that needs outside data has to build it inside its lambda.
  struct Case {
    const char* name;
    void (*set)(CompressionJob&);
    bool withMask;
    CompressionSettings expected;  // the defaults with one field changed
  };
  // Takes the field as a pointer to member, so one helper can build the expected settings for
  // whichever field a case changes. The rest stays as the default constructor leaves it.
  auto expect = [](uint8_t CompressionSettings::*field, uint8_t value) {
    CompressionSettings settings;
    settings.*field = value;
    return settings;
  };
  // Negative numbers arrive as huge unsigned ones: -5 becomes 4294967291, so it ends at 100 like
  // 150 does, not at 0. A region outside the known values is not moved to the nearest one but
  // becomes Both, and so does Fore or Back when the job has no mask.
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
      {"smaller file", [](CompressionJob& j) { j.setSmallerFile(1); }, true,
       expect(&CompressionSettings::smallerFile, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = makeJob(c.withMask);
    c.set(*job);
    // The comparison takes in the whole structure, so a setter that stores the right value but
    // also disturbs another field fails here.
    EXPECT_EQ(memcmp(&job->settings(), &c.expected, sizeof c.expected), 0);
  }
}

TEST_F(SettingsSetters, OnlySmoothingAndRegionMakeTheSmoothedSourceStale) {
  struct Case {
    const char* name;
    void (*set)(CompressionJob&);
    uint8_t stale;
  };
  // The two "unchanged" rows count on a new job starting with smoothing 10 and region Both. If
  // those defaults change, the rows turn into real changes and their expected 0 no longer fits.
  // The "region" row needs the job's mask, since without one Fore would become Both and change
  // nothing.
  const Case cases[] = {
      {"quality", [](CompressionJob& j) { j.setQuality(80); }, 0},
      {"progressive", [](CompressionJob& j) { j.setProgressive(1); }, 0},
      {"better image", [](CompressionJob& j) { j.setBetterImage(1); }, 0},
      {"huffman", [](CompressionJob& j) { j.setOptimizeHuffman(0); }, 0},
      {"smaller file", [](CompressionJob& j) { j.setSmallerFile(1); }, 0},
      {"smoothing", [](CompressionJob& j) { j.setSmoothing(20); }, 1},
      {"smoothing unchanged", [](CompressionJob& j) { j.setSmoothing(10); }, 0},
      {"region", [](CompressionJob& j) { j.setSmoothRegion(Fore); }, 1},
      {"region unchanged", [](CompressionJob& j) { j.setSmoothRegion(Both); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = makeJob();
    // Cleared by hand so that a 1 found afterwards can come from nothing but the setter under
    // test.
    job->smoothedStale = 0;
    c.set(*job);
    EXPECT_EQ(job->smoothedStale, c.stale);
  }
}

// The shell's write: no dialog, so the setters only store, whatever the mode.
TEST_F(SettingsSetters, WithoutADialogTheSettersOnlyStore) {
  // RunDialog is in the list on purpose of contrast with the next test: with no view attached,
  // even that mode must neither post a message nor mark a restart.
  for (RunMode mode : {RunIdle, RunWrite, RunMeasure, RunDialog}) {
    SCOPED_TRACE(int(mode));
    auto job = makeJob();
    job->setMode(mode);
    applyAllSix(*job);
    EXPECT_EQ(job->settings().quality, 77);
    EXPECT_EQ(job->settings().smoothRegion, Fore);
    MSG message;
    // A null window makes the call look at messages for any window of this thread as well as those
    // posted to the thread itself. PM_REMOVE takes a stray message out, so it fails its own mode
    // and not the following ones too.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(job->restartPending, 0);
  }
}

// Outside RunDialog no run is requested and the numbers are not shown.
TEST_F(SettingsSetters, OutsideTheDialogModeNothingIsRequested) {
  for (RunMode mode : {RunIdle, RunWrite, RunMeasure}) {
    SCOPED_TRACE(int(mode));
    // Declared ahead of the job that will point to it, so it is destroyed after the job and the
    // pointer stays valid for the job's whole life.
    RecordingView view;
    auto job = makeJob();
    job->setMode(mode);
    job->view = &view;
    applyAllSix(*job);
    EXPECT_EQ(view.startRuns, 0);
    EXPECT_TRUE(view.qualities.empty());
    EXPECT_TRUE(view.smoothings.empty());
    // Three switches here and one region below, with quality and smoothing held back, account for
    // the six calls. Each call must change its value to be counted, because setting a value
    // already in force shows nothing.
    EXPECT_EQ(view.switches.size(), 3u);  // the boxes follow in any mode
    EXPECT_EQ(view.regions.size(), 1u);
  }
}

TEST_F(SettingsSetters, RequestRunPostsOnceOrMarksTheRunningEstimate) {
  RecordingView view;
  auto job = makeJob();
  job->setMode(RunDialog);
  job->view = &view;

  job->setQuality(60);
  EXPECT_EQ(view.startRuns, 1);
  job->setQuality(60);  // already in force: no run, no control
  job->setProgressive(job->settings().progressive);
  EXPECT_EQ(view.startRuns, 1);
  // The one control shown is the quality of 60; the two repeated settings added none.
  EXPECT_EQ(view.controlsShown(), 1u);

  // Set by hand to stand for an estimate in progress. From here a change must raise restartPending
  // instead of asking the view for another run, so four changes leave startRuns at 1 and share a
  // single flag.
  job->running = 1;
  job->setQuality(61);
  job->setSmoothing(50);
  job->setSmoothRegion(Back);
  job->setBetterImage(1);
  EXPECT_EQ(view.startRuns, 1);
  EXPECT_EQ(job->restartPending, 1);
  // The controls do not wait for the restart: 61 is shown while the estimate is still marked as
  // running.
  EXPECT_EQ(view.qualities, (std::vector<unsigned>{60, 61}));
  EXPECT_EQ(view.smoothings, (std::vector<unsigned>{50}));
  EXPECT_EQ(view.regions, (std::vector<uint8_t>{Back}));
  // An assertion that stops the test, since the lines after it index the first element.
  ASSERT_EQ(view.switches.size(), 1u);
  EXPECT_EQ(view.switches[0].which, &CompressionSettings::betterImage);
  EXPECT_TRUE(view.switches[0].on);
}

TEST_F(SettingsSetters, ShownValuesAreTheClampedOnes) {
  RecordingView view;
  auto job = makeJob(false);
  job->setMode(RunDialog);
  job->view = &view;
  job->setQuality(150);
  // As unsigned this is 4294967291, so the view is given 100.
  job->setSmoothing(static_cast<unsigned>(-5));
  job->setSmoothRegion(Fore);  // no mask: Both, already in force
  EXPECT_EQ(view.qualities, (std::vector<unsigned>{100}));
  EXPECT_EQ(view.smoothings, (std::vector<unsigned>{100}));
  EXPECT_TRUE(view.regions.empty());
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
  // The whole structures can be compared because neither side has touched the fields a preset does
  // not carry, so both hold the defaults there.
  EXPECT_EQ(memcmp(&masked->settings(), &preset.settings, sizeof preset.settings), 0);

  auto unmasked = makeJob(false);
  unmasked->applyPreset(preset);
  // Lays the preset's settings over the defaults, which is what the job should hold apart from the
  // region: the preset's Back cannot stand without a mask.
  CompressionSettings expected = withPresetSettings(CompressionSettings(), preset.settings);
  expected.smoothRegion = Both;
  EXPECT_EQ(memcmp(&unmasked->settings(), &expected, sizeof expected), 0);
}

// A preset carries the six settings of its record; the smaller-file switch is
// not among them and keeps its value, on or off.
TEST_F(SettingsSetters, PresetLeavesTheSmallerFileSwitchAsItIs) {
  PresetRecord preset;
  preset.settings.quality = 33;
  for (uint8_t on : {0, 1}) {
    SCOPED_TRACE(int(on));
    RecordingView view;
    auto job = makeJob();
    job->setMode(RunDialog);
    job->view = &view;
    job->setSmallerFile(on);
    job->applyPreset(preset);
    EXPECT_EQ(job->settings().quality, 33);
    EXPECT_EQ(job->settings().smallerFile, on);
    // With on = 1 the single entry comes from setSmallerFile; with on = 0 that call changes
    // nothing. The preset adds no entry in either case, as its record differs from the defaults in
    // quality alone.
    EXPECT_EQ(view.switches.size(), on ? 1u : 0u);
  }
}

TEST_F(SettingsSetters, SmallerFileShowsItsBoxAndRestartsARunningEstimate) {
  RecordingView view;
  auto job = makeJob();
  job->setMode(RunDialog);
  job->view = &view;
  job->running = 1;
  job->setSmallerFile(1);
  // Must leave the view's list at one entry, which the size check below confirms.
  job->setSmallerFile(1);  // already in force
  EXPECT_EQ(job->restartPending, 1);
  ASSERT_EQ(view.switches.size(), 1u);
  EXPECT_EQ(view.switches[0].which, &CompressionSettings::smallerFile);
  EXPECT_TRUE(view.switches[0].on);
  EXPECT_EQ(view.startRuns, 0);
}

// One sampling at a time: Better Image on turns 4:2:2 off and 4:2:2 on turns
// Better Image off, each shown through its row; settings that ask for both
// are 4:4:4. A preset (which carries Better Image only) leaves 4:2:2 alone
// when its Better Image is off.
TEST_F(SettingsSetters, BetterImageAndSampling422AreOneSampling) {
  struct Case {
    const char* name;
    void (*act)(CompressionJob&);
    ColourSampling expected;
  };
  // The order of the calls decides the result: the later switch wins, and turning Better Image off
  // again gives 4:2:0, so an earlier 4:2:2 is not remembered.
  const Case cases[] = {
      {"4:2:2", [](CompressionJob& j) { j.setSampling422(1); }, ColourSampling::yuv422},
      {"4:2:2, then Better Image",
       [](CompressionJob& j) { j.setSampling422(1), j.setBetterImage(1); }, ColourSampling::yuv444},
      {"Better Image, then 4:2:2",
       [](CompressionJob& j) { j.setBetterImage(1), j.setSampling422(1); }, ColourSampling::yuv422},
      {"Better Image on and off",
       [](CompressionJob& j) { j.setBetterImage(1), j.setBetterImage(0); }, ColourSampling::yuv420},
      {"4:2:2, then Better Image on and off",
       [](CompressionJob& j) { j.setSampling422(1), j.setBetterImage(1), j.setBetterImage(0); },
       ColourSampling::yuv420},
      {"both asked at once",
       [](CompressionJob& j) {
         // Sets both fields directly, a state the two setters never leave behind, to show that
         // setSettings settles it as 4:4:4 with sampling422 back at 0.
         CompressionSettings both;
         both.betterImage = 1, both.sampling422 = 1;
         j.setSettings(both);
       },
       ColourSampling::yuv444},
      {"a preset without Better Image",
       [](CompressionJob& j) { j.setSampling422(1), j.applyPreset(PresetRecord()); },
       ColourSampling::yuv422},
      {"a preset with Better Image",
       [](CompressionJob& j) {
         PresetRecord preset;
         preset.settings.betterImage = 1;
         j.setSampling422(1), j.applyPreset(preset);
       },
       ColourSampling::yuv444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingView view;
    auto job = makeJob();
    job->setMode(RunDialog);
    job->view = &view;
    c.act(*job);
    const CompressionSettings& settings = job->settings();
    EXPECT_EQ(colourSampling(settings), c.expected);
    // One spelling of each sampling.
    EXPECT_EQ(settings.betterImage, c.expected == ColourSampling::yuv444 ? 1 : 0);
    EXPECT_EQ(settings.sampling422, c.expected == ColourSampling::yuv422 ? 1 : 0);
    // The view's last word on each switch is the switch's value.
    bool shownBetter = false, shownHalf = false;
    // Replays the recorded switches in order, each later entry replacing the earlier one. For
    // 4:2:2 followed by Better Image, shownHalf goes true and must come back to false; if the job
    // cleared sampling422 without showing it, it would stay true and the check below would fail.
    // Starting from false fits a new job, where both switches are off.
    for (const auto& shown : view.switches) {
      if (shown.which == &CompressionSettings::betterImage) shownBetter = shown.on;
      if (shown.which == &CompressionSettings::sampling422) shownHalf = shown.on;
    }
    EXPECT_EQ(shownBetter, settings.betterImage != 0);
    EXPECT_EQ(shownHalf, settings.sampling422 != 0);
  }
}

// The presets combo box hands over its selected position, -1 when none is.
TEST_F(SettingsSetters, SelectedPresetIsAppliedAndPositionsOutsideTheListAreNot) {
  auto job = makeJob();
  job->selectPreset(0);  // no list before the dialog opens
  EXPECT_EQ(job->settings().quality, CompressionSettings().quality);

  job->presets = std::make_unique<PresetList>();
  // Gives positions 0, 1 and 2 the qualities 20, 40 and 60, with progressive on in the middle
  // record alone, so the quality found in the job tells which record was applied.
  for (uint8_t quality : {20, 40, 60}) {
    auto record = std::make_unique<PresetRecord>();
    record->settings.quality = quality;
    record->settings.progressive = quality == 40;
    // The list takes over the record here; the local pointer is empty afterwards.
    job->presets->append(std::move(record));
  }
  job->selectPreset(1);
  EXPECT_EQ(job->settings().quality, 40);
  EXPECT_EQ(job->settings().progressive, 1);
  // 3 is the first position past the end, and unsigned(-1) is the combo box's "none selected" as
  // the job receives it. Both must leave the settings from position 1 in force.
  for (unsigned outside : {3u, unsigned(-1)}) {
    job->selectPreset(outside);
    EXPECT_EQ(job->settings().quality, 40) << outside;
  }
  job->selectPreset(2);
  EXPECT_EQ(job->settings().quality, 60);
  // Going from 40 to 60 must also turn progressive off again: a preset writes its switches when
  // they are off, not just when they are on.
  EXPECT_EQ(job->settings().progressive, 0);
  // The job's destruction deletes the list and its three records.
}

}  // namespace
