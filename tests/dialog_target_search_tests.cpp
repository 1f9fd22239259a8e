// "Find" as the user meets it: the target typed into the options dialog's box,
// dialog 137 run modally from the built Kestrel4.dll over a real job on a real
// photograph, its caption read back after every trial by a hook on the
// thread's window messages, "Cancel" clicked from that hook, and the quality
// that the dialog shows afterwards.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialog/ControlIds.h"
#include "dialog/DialogView.h"
#include "dialog/TargetSearchDialog.h"
#include "engine/job/CompressionJob.h"
#include "engine/sizing/SizingRun.h"
#include "helpers/AddressSpaceHeld.h"
#include "helpers/EngineTargetSearch.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/RecordingView.h"
#include "helpers/TestImage.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/Netpbm.h"
#include "resources/ResourceIds.h"

namespace {

const char progressPrefix[] = "Targeting File Size :";

// The part of the options dialog that "Find" reads and writes: the quality and
// target boxes, under their ids.
class OptionsWindow {
 public:
  OptionsWindow() {
    window = CreateWindowExA(0, "STATIC", "options", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    for (int id : {IDC_QUALITY_EDIT, IDC_TARGET_EDIT}) {
      CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                      nullptr);
    }
  }
  ~OptionsWindow() { DestroyWindow(window); }
  OptionsWindow(const OptionsWindow&) = delete;
  OptionsWindow& operator=(const OptionsWindow&) = delete;

  HWND get() const { return window; }
  std::string text(int id) const {
    char text[32] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
  }
  void setText(int id, const char* text) const { SetDlgItemTextA(window, id, text); }

 private:
  HWND window;
};

// What the progress dialog showed: each caption, with the quality of the trial
// it reports (the search's probe when the caption was set).
struct ProgressSeen {
  struct Trial {
    std::string caption;
    std::string percentLine;  // the line inside the box when the caption was set
    unsigned quality;
    size_t qualitiesShown;  // controls the view had been told about by then
  };
  std::vector<Trial> trials;
  bool ownerEnabled = false;  // the options dialog was enabled during a trial
  int clickCancelAt = 0;      // the caption after which "Cancel" is clicked
  int shotAt = 0;             // the caption at which the box is held for a picture
  const CompressionJob* job = nullptr;
  const TargetSearchDialog* search = nullptr;  // the trial shown is its shownProbe
  // Whether each caption was set while dialog 137 handled a worker's post.
  std::vector<bool> fromTrialPost;
  UINT handling = 0;  // the posted message being dispatched to dialog 137
  const RecordingView* recording = nullptr;
  HWND owner = nullptr;
};

ProgressSeen* seen = nullptr;

LRESULT CALLBACK watchCaptions(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && seen && call->message == WM_SETTEXT && call->lParam &&
      strncmp(reinterpret_cast<const char*>(call->lParam), progressPrefix,
              strlen(progressPrefix)) == 0) {
    char line[16] = "";
    GetDlgItemTextA(call->hwnd, IDC_TARGET_PERCENT, line, sizeof line);
    seen->trials.push_back({reinterpret_cast<const char*>(call->lParam), line,
                            qualityOfTargetIndex(seen->search->shownProbe),
                            seen->recording ? seen->recording->qualities.size() : 0});
    seen->fromTrialPost.push_back(seen->handling == WM_TARGET_TRIAL_MEASURED);
    if (IsWindowEnabled(seen->owner)) seen->ownerEnabled = true;
    if (int(seen->trials.size()) == seen->shotAt) {
      // Painted and handed to the display (a look at the queue does that)
      // before the thread stops for the picture.
      RedrawWindow(call->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      MSG message;
      for (int i = 0; i < 3; i++, Sleep(40)) PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
      holdForScreenshot("find-progress");
    }
    if (int(seen->trials.size()) == seen->clickCancelAt) {
      // As a click would: the button tells its dialog once the pump reaches it.
      PostMessageA(GetDlgItem(call->hwnd, IDCANCEL), BM_CLICK, 0, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The posted messages taken from the queue: the last one is the one being
// dispatched when a caption is set from its handler.
LRESULT CALLBACK watchPosts(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* message = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && seen && wParam == PM_REMOVE) seen->handling = message->message;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Watches the thread's captions while it lives.
class CaptionWatch {
 public:
  explicit CaptionWatch(ProgressSeen& progress)
      : hook(SetWindowsHookExA(WH_CALLWNDPROC, watchCaptions, nullptr, GetCurrentThreadId())),
        posts(SetWindowsHookExA(WH_GETMESSAGE, watchPosts, nullptr, GetCurrentThreadId())) {
    seen = &progress;
  }
  ~CaptionWatch() {
    seen = nullptr;
    if (hook) UnhookWindowsHookEx(hook);
    if (posts) UnhookWindowsHookEx(posts);
  }
  CaptionWatch(const CaptionWatch&) = delete;
  CaptionWatch& operator=(const CaptionWatch&) = delete;
  bool active() const { return hook != nullptr && posts != nullptr; }

 private:
  HHOOK hook;
  HHOOK posts;
};

BOOL CALLBACK takeProgressBox(HWND window, LPARAM result) {
  char caption[64] = "";
  GetWindowTextA(window, caption, sizeof caption);
  if (strncmp(caption, "Targeting File Size", 19) != 0) return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

// Dialog 137 among the thread's windows (never another test process's).
HWND progressBoxOf(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(thread, takeProgressBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

HINSTANCE kestrelInstance() {
  EXPECT_TRUE(kestrelModule().loaded());
  return GetModuleHandleA("Kestrel4.dll");
}

class FindTargetSize : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
    job = std::make_unique<CompressionJob>(photo.width(), photo.height(), photo.samples(),
                                           photo.width() * 3, nullptr, 0);
    job->instance = kestrelInstance();
    ASSERT_NE(job->instance, nullptr);
    job->setMode(RunDialog);
    view = std::make_unique<DialogView>(options.get(), *job);
    job->view = view.get();
    progress.job = job.get();
    progress.owner = options.get();
  }
  void TearDown() override {
    job->view = nullptr;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }

  // The size of the whole photograph at a quality, as a measuring run counts it.
  uint32_t sizeAt(unsigned quality) {
    CompressionJob measuring(photo.width(), photo.height(), photo.samples(), photo.width() * 3,
                             nullptr, 0);
    measuring.setQuality(quality);
    measuring.setMode(RunMeasure);
    measuring.run();
    return measuring.bytesWritten;
  }

  // Types the target and presses "Find"; the search that ran.
  std::unique_ptr<TargetSearchDialog> find(const char* targetText) {
    options.setText(IDC_TARGET_EDIT, targetText);
    auto search = std::make_unique<TargetSearchDialog>(*job);
    progress.search = search.get();
    CaptionWatch watch(progress);
    EXPECT_TRUE(watch.active());
    search->findTargetSize(options.get());
    EXPECT_EQ(job->mode, RunDialog);
    return search;
  }

  std::vector<unsigned> trialQualities() const {
    std::vector<unsigned> qualities;
    for (const ProgressSeen::Trial& trial : progress.trials) qualities.push_back(trial.quality);
    return qualities;
  }

  Document photo;
  std::unique_ptr<CompressionJob> job;
  OptionsWindow options;
  std::unique_ptr<DialogView> view;
  ProgressSeen progress;
};

TEST_F(FindTargetSize, TargetAboveQuality100EndsAt100WithTheCaptionsClimbing) {
  char target[16];
  snprintf(target, sizeof target, "%u", sizeAt(100) / 1024 + 1);
  progress.shotAt = 3;
  const auto search = find(target);
  EXPECT_EQ(search->progressResult, 1);
  EXPECT_EQ(trialQualities(), (std::vector<unsigned>{50, 75, 88, 94, 97, 99, 100}));
  const char* const captions[] = {" 15%", " 30%", " 45%", " 58%", " 70%", " 85%", "100%"};
  ASSERT_EQ(progress.trials.size(), 7u);
  for (size_t i = 0; i < 7; i++) {
    EXPECT_EQ(progress.trials[i].caption, std::string("Targeting File Size : ") + captions[i]);
    // The caption is cut in the box's width; the line inside says it whole.
    const char* percent = captions[i];
    while (*percent == ' ') percent++;
    EXPECT_EQ(progress.trials[i].percentLine, percent);
  }
  EXPECT_FALSE(progress.ownerEnabled) << "the progress dialog is modal over the options dialog";
  EXPECT_EQ(search->engine.probe, 101);
  EXPECT_EQ(job->settings().quality, 100);
  EXPECT_EQ(options.text(IDC_QUALITY_EDIT), "100");
  EXPECT_TRUE(IsWindowEnabled(options.get()));
}

// The photograph alone compresses below 1 K at quality 0; nine copies of it
// side by side do not.
TEST_F(FindTargetSize, TargetBelowQuality0EndsAt0) {
  const uint32_t width = photo.width(), height = photo.height();
  std::vector<uint8_t> mosaic(size_t(width) * 3 * height * 3 * 3);
  const size_t mosaicRow = size_t(width) * 3 * 3;
  for (uint32_t y = 0; y < height * 3; y++) {
    for (uint32_t copy = 0; copy < 3; copy++) {
      memcpy(&mosaic[y * mosaicRow + copy * width * 3], photo.pixel(0, int32_t(y % height)),
             size_t(width) * 3);
    }
  }
  job = std::make_unique<CompressionJob>(width * 3, height * 3, mosaic.data(), int32_t(mosaicRow),
                                         nullptr, 0);
  job->instance = kestrelInstance();
  job->setMode(RunMeasure);
  job->setQuality(0);
  job->run();
  ASSERT_GT(job->bytesWritten, 1024u);
  job->setMode(RunDialog);
  job->view = view.get();
  job->setQuality(70);
  progress.job = job.get();
  const auto search = find("1");
  EXPECT_EQ(trialQualities(), (std::vector<unsigned>{50, 24, 11, 5, 2, 0}));
  EXPECT_EQ(search->engine.probe, 1);
  EXPECT_EQ(job->settings().quality, 0);
  EXPECT_EQ(options.text(IDC_QUALITY_EDIT), "0");
}

// The caption follows each trial as its worker finishes it, not once its
// round has ended: every caption is set while dialog 137 handles a worker's
// post.
TEST_F(FindTargetSize, TheCaptionFollowsEachFinishedTrial) {
  const uint32_t target = (sizeAt(40) + sizeAt(41)) / 2 / 1024 * 1024 + 1024;
  char text[16];
  snprintf(text, sizeof text, "%u", target / 1024);
  const auto search = find(text);
  EXPECT_EQ(search->progressResult, 1);
  ASSERT_FALSE(progress.trials.empty());
  EXPECT_EQ(progress.fromTrialPost, std::vector<bool>(progress.trials.size(), true));
  // The last caption is the trial that closed the bracket.
  const unsigned last = progress.trials.back().quality;
  EXPECT_TRUE(last == qualityOfTargetIndex(search->engine.lower) ||
              last == qualityOfTargetIndex(search->engine.upper))
      << last;
}

// Between the two ends: the quality found lies on the bracket that the trials
// closed, and its size is the nearer of the two to the target.
TEST_F(FindTargetSize, TargetInBetweenTakesTheNearerOfTheBracket) {
  const uint32_t target = (sizeAt(40) + sizeAt(41)) / 2 / 1024 * 1024 + 1024;
  char text[16];
  snprintf(text, sizeof text, "%u", target / 1024);
  const auto search = find(text);
  const unsigned chosen = job->settings().quality;
  const uint32_t below = sizeAt(qualityOfTargetIndex(search->engine.lower));
  const uint32_t above = sizeAt(qualityOfTargetIndex(search->engine.upper));
  EXPECT_EQ(search->engine.upper - search->engine.lower, 1);
  EXPECT_LT(below, target);
  EXPECT_GT(above, target);
  EXPECT_EQ(chosen, qualityOfTargetIndex(above - target < target - below ? search->engine.upper
                                                                         : search->engine.lower));
  EXPECT_EQ(options.text(IDC_QUALITY_EDIT), std::to_string(chosen));
  EXPECT_LE(progress.trials.size(), 7u);
}

// "Cancel" is seen after the trial in progress; the quality goes back to what
// it was before "Find", the boxes show it and a new estimate is asked for.
TEST_F(FindTargetSize, CancelRestoresTheQualityAndRestartsTheEstimate) {
  RecordingView recording;
  job->view = &recording;
  progress.recording = &recording;
  for (unsigned before : {37u, 0u}) {
    SCOPED_TRACE(before);
    job->setQuality(before);
    recording = RecordingView();
    progress.trials.clear();
    progress.clickCancelAt = 2;
    const auto search = find("9999");
    EXPECT_EQ(search->engine.cancelled, 1);
    EXPECT_EQ(trialQualities(), (std::vector<unsigned>{50, 75}));
    EXPECT_EQ(progress.trials.back().qualitiesShown, 0u) << "trials touch no control";
    EXPECT_EQ(job->settings().quality, before);
    ASSERT_FALSE(recording.qualities.empty());
    EXPECT_EQ(recording.qualities.back(), before);
    EXPECT_GE(recording.startRuns, 1);
  }
}

// "Cancel" clicked while a round's trials run on the workers: the search stops
// at once, no worker is left when "Find" returns, the quality goes back to
// what it was and no caption ever showed (no trial had finished).
TEST_F(FindTargetSize, CancelDuringARoundLeavesNoWorkerAndRestoresTheQuality) {
  TestImage large = colourImage(2400, 2000, 9);
  job = std::make_unique<CompressionJob>(large.width, large.height, large.pixels.data(),
                                         large.rowBytes, nullptr, 0);
  job->instance = kestrelInstance();
  job->setMode(RunDialog);
  job->view = view.get();
  job->setBetterImage(1);
  job->setProgressive(1);
  job->setQuality(42);
  progress.job = job.get();
  ASSERT_EQ(SizingRun::liveWorkers(), 0);
  // As a user would: once the workers run, a click on dialog 137's "Cancel".
  std::atomic<bool> clicked{false};
  const DWORD dialogThread = GetCurrentThreadId();
  std::thread user([&] {
    for (int i = 0; i < 30000 && !clicked; i++) {
      const HWND box = progressBoxOf(dialogThread);
      if (box && SizingRun::liveWorkers() > 0) {
        PostMessageA(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
        clicked = true;
      }
      Sleep(1);
    }
  });
  const auto search = find("9999");
  user.join();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(SizingRun::liveWorkers(), 0) << "no worker outlives the search";
  EXPECT_EQ(search->engine.cancelled, 1);
  EXPECT_EQ(search->engine.rounds, 1);
  EXPECT_TRUE(progress.trials.empty());
  EXPECT_EQ(job->settings().quality, 42);
  EXPECT_EQ(options.text(IDC_QUALITY_EDIT), "42");
}

// A target that is empty, zero, negative or not a number counts as 1 K; one
// too large for 32 bits stays at the largest that fits.
TEST_F(FindTargetSize, TargetTextIsReadAsKilobytes) {
  const struct Case {
    const char* text;
    uint32_t bytes;
  } cases[] = {
      {"", 1024},       {"0", 1024},        {"abc", 1024},      {"-12", 1024},
      {" 7", 7 * 1024}, {"12K", 12 * 1024}, {"9999", 10238976}, {"99999999999", 4294966272u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(find(c.text)->engine.targetBytes, c.bytes);
  }
}

// A measuring run that fails ends dialog 137 with 2, and "Find" keeps the
// quality the dialog had.
TEST_F(FindTargetSize, FailedTrialEndsTheProgressWith2AndKeepsTheQuality) {
  TestImage empty = colourImage(5, 0);
  job = std::make_unique<CompressionJob>(5, 0, empty.pixels.data(), empty.rowBytes, nullptr, 0);
  job->instance = kestrelInstance();
  job->setMode(RunDialog);
  job->view = view.get();
  job->setQuality(80);
  progress.job = job.get();
  const auto search = find("20");
  EXPECT_EQ(search->progressResult, 2);
  EXPECT_TRUE(progress.trials.empty());
  // The failed trial's quality (50) is no answer: the quality stays.
  EXPECT_EQ(job->settings().quality, 80);
  EXPECT_EQ(options.text(IDC_QUALITY_EDIT), "80");
}

// A photograph too large for the room its workers were planned in, made
// small: all of the address space is held but one region of 48 MB and gaps
// under 16 MB, so that an image of 18 MB stands for one of hundreds of
// megapixels. The workers' round runs out of room; measured again on one
// worker, the search ends, and the quality found is the one-worker search's.
TEST_F(FindTargetSize, ARoundThatRunsOutOfRoomIsMeasuredAgainOnOneWorker) {
  TestImage large = colourImage(3000, 2000);
  uint8_t* pixels = large.pixels.data();
  job->view = nullptr;
  job = std::make_unique<CompressionJob>(3000, 2000, pixels, large.rowBytes, nullptr, 0);
  job->instance = kestrelInstance();
  job->setMode(RunDialog);
  view = std::make_unique<DialogView>(options.get(), *job);
  job->view = view.get();
  job->setQuality(80);
  progress.job = job.get();
  AlertWatcher told("Find");
  std::unique_ptr<TargetSearchDialog> search;
  {
    AddressSpaceHeld held(48u << 20, 16u << 20);
    ASSERT_TRUE(held.leftFree());
    search = find("300");
  }
  EXPECT_EQ(search->progressResult, 1);
  EXPECT_EQ(told.count(), 0u);
  Document same;
  std::string error;
  ASSERT_TRUE(same.create(3000, 2000, plugInModeRGBColor, 3, &error)) << error;
  for (uint32_t y = 0; y < 2000; y++)
    memcpy(same.pixel(0, int32_t(y)), pixels + size_t(y) * large.rowBytes, 3000 * 3);
  CompressionSettings asked = job->settings();
  asked.quality = 80;
  EXPECT_EQ(job->settings().quality, engineTargetSearch(same, asked, 300 * 1024).quality);
}

// No trial at all: the quality stays, whether the progress dialog cannot be
// made (a module without dialog 137) or a dialog run is still on the stack.
TEST_F(FindTargetSize, WithoutAProgressDialogTheQualityStays) {
  job->setQuality(64);
  job->instance = GetModuleHandleA(nullptr);
  auto search = find("20");
  EXPECT_LE(search->progressResult, 0);
  EXPECT_EQ(job->settings().quality, 64);
  EXPECT_TRUE(progress.trials.empty());

  job->instance = kestrelInstance();
  job->running = 1;
  search = find("20");
  EXPECT_EQ(search->progressResult, 0);
  EXPECT_EQ(job->settings().quality, 64);
  EXPECT_EQ(job->running, 1);
  EXPECT_TRUE(progress.trials.empty());
}

// The fixed parts of a dialog template and of each item, without padding.
constexpr size_t templateHeaderBytes = 18;
constexpr size_t itemHeaderBytes = 18;

// Dialog 137 as the module carries it: the line of the percentage above the
// one "Cancel" button.
TEST(TargetProgressTemplate, IsTheSmallModalBoxWithItsPercentageAndOneCancelButton) {
  const HMODULE module = kestrelInstance();
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDD_TARGET_PROGRESS), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  ASSERT_NE(bytes, nullptr);
  DLGTEMPLATE box = {};
  memcpy(&box, bytes, templateHeaderBytes);
  const DWORD style = DS_MODALFRAME | DS_CENTER | DS_3DLOOK | WS_POPUP | WS_VISIBLE | WS_CAPTION;
  EXPECT_EQ(box.style & style, style);
  ASSERT_EQ(box.cdit, 2);
  EXPECT_EQ(box.cx, 147);
  EXPECT_EQ(box.cy, 52);
  // Menu, class, caption, font size and face follow as 16-bit words.
  const WORD* words = reinterpret_cast<const WORD*>(bytes + templateHeaderBytes);
  auto readString = [&]() {
    std::string text;
    while (*words) text += char(*words++);
    words++;
    return text;
  };
  EXPECT_EQ(*words++, 0);  // no menu
  EXPECT_EQ(*words++, 0);  // the standard dialog class
  EXPECT_EQ(readString(), "Targeting File Size");
  ASSERT_TRUE(box.style & DS_SETFONT);
  EXPECT_EQ(*words++, 8);
  EXPECT_EQ(readString(), "MS Sans Serif");
  // Each item starts on a 4-byte boundary: its header, its class as an atom,
  // its text and the size of its creation data.
  auto readItem = [&](DLGITEMTEMPLATE* item, WORD* atom, std::string* text) {
    const BYTE* at = reinterpret_cast<const BYTE*>(words);
    at += (4 - (reinterpret_cast<uintptr_t>(at) - reinterpret_cast<uintptr_t>(bytes)) % 4) % 4;
    memcpy(item, at, itemHeaderBytes);
    words = reinterpret_cast<const WORD*>(at + itemHeaderBytes);
    EXPECT_EQ(*words++, 0xFFFF);
    *atom = *words++;
    *text = readString();
    words += 1 + *words / 2;
  };
  DLGITEMTEMPLATE line = {}, button = {};
  WORD lineClass = 0, buttonClass = 0;
  std::string lineText, buttonText;
  readItem(&line, &lineClass, &lineText);
  readItem(&button, &buttonClass, &buttonText);
  EXPECT_EQ(lineClass, 0x0082);  // a static text
  EXPECT_EQ(line.style & 0xF, DWORD(SS_CENTER));
  EXPECT_EQ(line.id, IDC_TARGET_PERCENT);
  EXPECT_EQ(line.x, 5);
  EXPECT_EQ(line.y, 6);
  EXPECT_EQ(line.cx, 137);
  EXPECT_EQ(line.cy, 9);
  EXPECT_EQ(lineText, "");
  const DWORD buttonStyle = WS_VISIBLE | WS_TABSTOP | WS_GROUP;
  EXPECT_EQ(button.style & buttonStyle, buttonStyle);
  EXPECT_EQ(button.style & 0xF, DWORD(BS_PUSHBUTTON));
  EXPECT_EQ(button.id, IDCANCEL);
  EXPECT_EQ(button.x, 40);
  EXPECT_EQ(button.y, 20);
  EXPECT_EQ(button.cx, 65);
  EXPECT_EQ(button.cy, 25);
  EXPECT_EQ(buttonClass, 0x0080);  // the button class
  EXPECT_EQ(buttonText, "Cancel");
}

}  // namespace
