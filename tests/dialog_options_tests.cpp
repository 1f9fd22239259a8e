// The options dialog of the real Kestrel4.dll as a user meets it: shown by
// OptionsStart through our host library and driven from a thread of the test
// (typing, clicking, choosing, dragging), while the module's modal loop and its
// background estimate run on the test's own thread. What the user accepted is
// read back from the stored record and from the file that WriteStart writes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "dialog/CurveView.h"
#include "engine/progressive/ProgressiveSize.h"
#include "engine/sizing/SizingRun.h"
#include "engine/threads/HelperPool.h"
#include "engine/threads/PrivateMessages.h"
#include "helpers/EngineTargetSearch.h"
#include "helpers/FileBytes.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/PersistedState.h"
#include "helpers/ScratchFile.h"
#include "helpers/SettingsCases.h"
#include "helpers/StoredRecord.h"
#include "helpers/TestDialog.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "host/Netpbm.h"
#include "host/StoredOptionsForgery.h"
#include "persist/RegistrySettings.h"

namespace {

// Large enough that a run on the worker lasts long enough to be seen active
// from the driver's thread (about a second under Wine).
constexpr int32_t runLongWidth = 5000;
constexpr int32_t runLongHeight = 3600;

// Each pixel tells where it lies: red and green the low bytes of x and y, blue
// their high bytes. The alpha channel, when there is one, covers the left half.
uint8_t positionSample(int32_t x, int32_t y, int32_t width, int channel) {
  switch (channel) {
    case 0: return uint8_t(x & 0xFF);
    case 1: return uint8_t(y & 0xFF);
    case 2: return uint8_t(((x >> 8) << 4) | (y >> 8));
    default: return x < width / 2 ? 255 : 0;
  }
}

Document positionDocument(int32_t width, int32_t height, int channels) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, channels, &error)) << error;
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++)
      for (int c = 0; c < channels; c++) document.pixel(x, y)[c] = positionSample(x, y, width, c);
  return document;
}

// Every sample drawn at random: what heavy compression flattens to the block
// averages.
Document noiseDocument(int32_t width, int32_t height) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
  uint32_t state = 12345;
  for (size_t i = 0; i < document.byteCount(); i++) {
    state = state * 1664525u + 1013904223u;
    document.samples()[i] = uint8_t(state >> 24);
  }
  return document;
}

// The parts of the dialog's state that a user sees at one moment.
struct Readout {
  std::string statusLine;
  std::string finalSize;
  bool findEnabled = false;
};

Readout readoutOf(const DialogHand& hand) {
  return Readout{hand.text(IDC_STATUS_LINE), hand.text(IDC_FINAL_SIZE), hand.enabled(IDC_FIND)};
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// A run is on: the estimate line is shown, no final size, "Find" off.
bool runActive(const DialogHand& hand) {
  const Readout now = readoutOf(hand);
  return !now.findEnabled && now.finalSize.empty() &&
         startsWith(now.statusLine, "Estimated File Size:  ");
}

bool runComplete(const DialogHand& hand) { return !hand.text(IDC_FINAL_SIZE).empty(); }

// The run no longer holds the dialog's thread: when it completes, the dialog
// may not have painted yet, and the tiles are still being rendered on the
// dialog's thread. Waits until nothing of the dialog or its panes awaits
// painting, then gives the tiles of a small image time to finish.
void waitUntilPaintedAndTiled(const DialogHand& hand) {
  DialogHand::waitFor([&] {
    if (GetUpdateRect(hand.dialog(), nullptr, FALSE)) return false;
    for (int id : {IDC_SOURCE_PANE, IDC_JPEG_PANE}) {
      if (GetUpdateRect(hand.paneOver(id), nullptr, FALSE)) return false;
    }
    return true;
  });
  Sleep(300);
}

// After a change that asked for a run: waits until a run later than the
// dialog's first has completed. The count goes up when the run's message is
// taken, and the run clears the final size before anything else is answered.
bool waitForLaterRun(const DialogHand& hand, const TakenMessages& taken) {
  return DialogHand::waitFor([&] { return taken.count(WM_START_RUN) >= 2 && runComplete(hand); });
}

// The pointer of a slider at `value`: 9 x 5 pixels, 3 x value + 14 right of
// the slider's corner and 12 below it; its middle.
POINT pointerMiddle(const DialogHand& hand, int sliderId, int value) {
  const RECT slider = hand.itemRect(sliderId);
  return POINT{slider.left + 3 * value + 14 + 4, slider.top + 12 + 2};
}

int red(COLORREF colour) { return GetRValue(colour); }
int green(COLORREF colour) { return GetGValue(colour); }
int blue(COLORREF colour) { return GetBValue(colour); }

int largestChannelGap(COLORREF a, COLORREF b) {
  const int gaps[] = {abs(red(a) - red(b)), abs(green(a) - green(b)), abs(blue(a) - blue(b))};
  int largest = 0;
  for (int gap : gaps) largest = gap > largest ? gap : largest;
  return largest;
}

class OptionsDialog : public ::testing::Test {
 protected:
  OptionsDialog() : session(kestrelModule(), window.handle()) {}

  // OptionsStart with the dialog driven by the script; the result word.
  OSErr showDialog(const Document& shown, OptionsDialogDriver::Script script) {
    session.serveDocument(&shown);
    EXPECT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
    OptionsDialogDriver driver(std::move(script));
    const OSErr result = session.call(formatSelectorOptionsStart);
    EXPECT_TRUE(driver.sawDialog());
    EXPECT_FALSE(driver.hadToCancel()) << "the script left the dialog open";
    return result;
  }
  StoredOptions record() {
    StoredOptions options = {};
    EXPECT_TRUE(storedOptionsOf(session.revertInfoBytes(), &options));
    return options;
  }
  // WriteStart with the stored record into a scratch file: its size and what
  // a plain decode finds in it.
  DecodedJpeg writeFile(DWORD* fileSize) {
    HANDLE output = file.open(GENERIC_WRITE);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    session.record().dataFork = output;
    EXPECT_EQ(session.call(formatSelectorWritePrepare), noErr);
    EXPECT_EQ(session.call(formatSelectorWriteStart), noErr);
    *fileSize = GetFileSize(output, nullptr);
    CloseHandle(output);
    DecodedJpeg decoded;
    EXPECT_TRUE(decodeJpegFile(file.path(), &decoded)) << decoded.error;
    return decoded;
  }

  HostWindow window;
  AlertWatcher alerts;
  HostSession session;
  ScratchFile file;
};

TEST_F(OptionsDialog, OpensWithTheJobsSettingsInTabOrder) {
  const struct Case {
    const char* what;
    int channels;
    bool regionsEnabled;
  } cases[] = {{"RGB", 3, false}, {"RGB and alpha", 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostSession fresh(kestrelModule(), window.handle());
    const Document document = positionDocument(300, 200, c.channels);
    fresh.serveDocument(&document);
    std::string caption, rawSize, quality, smoothing, speed;
    std::vector<int> tabOrder;
    std::vector<bool> ticks, regionsEnabled;
    bool deleteEnabled = true;
    RECT client = {}, expected = {0, 0, 412, 307};
    int speedEntries = 0;
    OptionsDialogDriver driver([&](DialogHand& hand) {
      caption = hand.caption();
      GetClientRect(hand.dialog(), &client);
      MapDialogRect(hand.dialog(), &expected);
      rawSize = hand.text(IDC_RAW_SIZE);
      quality = hand.text(IDC_QUALITY_EDIT);
      smoothing = hand.text(IDC_SMOOTHING_EDIT);
      speed = hand.text(IDC_SPEED_COMBO);
      speedEntries = int(SendMessageA(hand.item(IDC_SPEED_COMBO), CB_GETCOUNT, 0, 0));
      for (int id : {IDC_SHOW_ORIGINAL, IDC_SHOW_JPEG, IDC_PROGRESSIVE, IDC_BETTER_IMAGE,
                     IDC_HUFFMAN, IDC_BOTH, IDC_FORE, IDC_BACK, IDC_SMALLER_FILE})
        ticks.push_back(hand.ticked(id));
      for (int id : {IDC_BOTH, IDC_FORE, IDC_BACK}) regionsEnabled.push_back(hand.enabled(id));
      deleteEnabled = hand.enabled(IDC_DELETE_PRESET);
      // "Find" is off during a run: wait for the first to end, then walk the
      // tab stops from "OK" until they come round again.
      DialogHand::waitFor([&] { return runComplete(hand); });
      HWND item = hand.item(IDOK);
      do {
        tabOrder.push_back(GetDlgCtrlID(item));
        item = GetNextDlgTabItem(hand.dialog(), item, FALSE);
      } while (item && item != hand.item(IDOK) && tabOrder.size() < 40);
      hand.click(IDCANCEL);
    });
    EXPECT_EQ(fresh.call(formatSelectorOptionsStart), 1);
    ASSERT_TRUE(driver.sawDialog());

    EXPECT_TRUE(startsWith(caption, optionsDialogCaption)) << caption;
    EXPECT_GT(caption.size(), strlen(optionsDialogCaption)) << "a codename follows";
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
    EXPECT_EQ(rawSize, "175K");  // 300 x 200 x 3 bytes
    EXPECT_EQ(quality, "50");
    EXPECT_EQ(smoothing, "10");
    EXPECT_EQ(speed, "256K");
    EXPECT_EQ(speedEntries, 9);
    EXPECT_EQ(ticks,
              (std::vector<bool>{true, true, false, false, true, true, false, false, false}));
    EXPECT_EQ(regionsEnabled, std::vector<bool>(3, c.regionsEnabled));
    EXPECT_FALSE(deleteEnabled);
    // "Delete Preset" is off. The radio buttons are no tab stops in the
    // template; the button control makes the ticked one a stop when enabled.
    std::vector<int> stops = {IDOK,
                              IDCANCEL,
                              IDC_SPEED_COMBO,
                              IDC_CURVE,
                              IDC_PROGRESSIVE,
                              IDC_BETTER_IMAGE,
                              IDC_SAMPLING_COMBO,
                              IDC_HUFFMAN,
                              IDC_SMALLER_FILE,
                              IDC_SHOW_ORIGINAL,
                              IDC_SHOW_JPEG,
                              IDC_SHOW_DIFFERENCE,
                              IDC_QUALITY_EDIT,
                              IDC_SMOOTHING_EDIT,
                              IDC_PRESET_COMBO,
                              IDC_ADD_PRESET,
                              IDC_TARGET_EDIT,
                              IDC_FIND,
                              IDC_FIND_AT_MOST};
    if (c.regionsEnabled) stops.insert(stops.end(), {IDC_BOTH, IDC_BACKGROUND_COMBO});
    EXPECT_EQ(tabOrder, stops);
  }
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(OptionsDialog, TypedNumbersAreClampedAndRewrittenOnlyWhenTheValueChanges) {
  const Document document = positionDocument(64, 48, 3);
  std::vector<std::string> seen;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    auto typed = [&](int id, const char* text) {
      hand.type(id, text);
      seen.push_back(hand.text(id));
    };
    typed(IDC_QUALITY_EDIT, "150");   // 100, and the box says so
    typed(IDC_QUALITY_EDIT, "150");   // already 100: the box keeps what was typed
    typed(IDC_SMOOTHING_EDIT, "-5");  // a sign is allowed here: 100
    typed(IDC_SMOOTHING_EDIT, "");    // 0, and the box stays empty
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_EQ(seen, (std::vector<std::string>{"100", "150", "100", ""}));
  const StoredOptions options = record();
  EXPECT_EQ(options.needsDialog, 0);
  EXPECT_EQ(options.quality, 100);
  EXPECT_EQ(options.smoothing, 0);
}

TEST_F(OptionsDialog, SlidersFollowTheMouseAndTheTypedValues) {
  const Document document = positionDocument(64, 48, 3);
  std::vector<std::string> seen;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    const RECT quality = hand.itemRect(IDC_QUALITY_SLIDER);
    // Dragged far right of the scale: 100.
    hand.drag(hand.dialog(), pointerMiddle(hand, IDC_QUALITY_SLIDER, 50),
              POINT{quality.left + 600, quality.top});
    seen.push_back(hand.text(IDC_QUALITY_EDIT));
    // A typed value moves the pointer: a press where 20 now lies takes it,
    // and a release far left of the dialog (captured) gives 0.
    hand.type(IDC_QUALITY_EDIT, "20");
    hand.drag(hand.dialog(), pointerMiddle(hand, IDC_QUALITY_SLIDER, 20), POINT{-300, quality.top});
    seen.push_back(hand.text(IDC_QUALITY_EDIT));
    // A press one pixel right of the pointer takes nothing.
    POINT beside = pointerMiddle(hand, IDC_QUALITY_SLIDER, 0);
    beside.x += 5;
    hand.drag(hand.dialog(), beside, POINT{quality.left + 200, quality.top});
    seen.push_back(hand.text(IDC_QUALITY_EDIT));
    // Smoothing from 10 to the tick of 40.
    const RECT smoothing = hand.itemRect(IDC_SMOOTHING_SLIDER);
    hand.drag(hand.dialog(), pointerMiddle(hand, IDC_SMOOTHING_SLIDER, 10),
              POINT{smoothing.left + 18 + 3 * 40, smoothing.top + 14});
    seen.push_back(hand.text(IDC_SMOOTHING_EDIT));
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_EQ(seen, (std::vector<std::string>{"100", "0", "0", "40"}));
  EXPECT_EQ(record().quality, 0);
  EXPECT_EQ(record().smoothing, 40);
}

TEST_F(OptionsDialog, SwitchesAndRegionReachTheStoredRecordAndTheFile) {
  const Document document = positionDocument(96, 64, 4);
  const OSErr result = showDialog(document, [](DialogHand& hand) {
    hand.click(IDC_PROGRESSIVE);
    hand.click(IDC_BETTER_IMAGE);
    hand.click(IDC_HUFFMAN);
    hand.click(IDC_FORE);
    hand.click(IDC_BACK);
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  const StoredOptions options = record();
  EXPECT_EQ(options.progressive, 1);
  EXPECT_EQ(options.betterImage, 1);
  EXPECT_EQ(options.optimizeHuffman, 0);
  EXPECT_EQ(options.smoothRegion, 2);
  DWORD size = 0;
  const DecodedJpeg decoded = writeFile(&size);
  EXPECT_TRUE(decoded.progressive);
  ASSERT_EQ(decoded.components, 3);
  EXPECT_EQ(decoded.hSampling[0], 1);
  EXPECT_EQ(alerts.count(), 0u);
}

// What the status line and the size beside "JPEG" say while a run is on, when
// it has completed, and after a change of speed; the final size is the file's.
TEST_F(OptionsDialog, ReadoutShowsTheEstimateThenTheFileSizeAndTime) {
  const Document document = positionDocument(runLongWidth, runLongHeight, 3);
  Readout during, done, atSpeed;
  int startRunsBeforeSpeed = -1, startRunsAfterSpeed = -1;
  TakenMessages taken;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    DialogHand::waitFor([&] { return runActive(hand); });
    during = readoutOf(hand);
    DialogHand::waitFor([&] { return runComplete(hand); });
    done = readoutOf(hand);
    startRunsBeforeSpeed = taken.count(WM_START_RUN);
    hand.choose(IDC_SPEED_COMBO, 4);  // 56K
    atSpeed = readoutOf(hand);
    startRunsAfterSpeed = taken.count(WM_START_RUN);
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_TRUE(startsWith(during.statusLine, "Estimated File Size:  ")) << during.statusLine;
  EXPECT_EQ(during.finalSize, "");
  EXPECT_FALSE(during.findEnabled) << "no search while a run is on";
  EXPECT_TRUE(done.findEnabled);

  DWORD fileSize = 0;
  writeFile(&fileSize);
  ASSERT_GT(fileSize, 1024u);
  const unsigned seconds256 = (128000 + fileSize * 8) / 256000;
  const unsigned seconds56 = (28000 + fileSize * 8) / 56000;
  char expected[128];
  snprintf(expected, sizeof expected, "File Size:  %lu bytes - %u seconds @ 256 kbps",
           static_cast<unsigned long>(fileSize), seconds256);
  EXPECT_EQ(done.statusLine, expected);
  snprintf(expected, sizeof expected, "%lu K", static_cast<unsigned long>(fileSize / 1024));
  EXPECT_EQ(done.finalSize, expected);
  snprintf(expected, sizeof expected, "File Size:  %lu bytes - %u seconds @ 56 kbps",
           static_cast<unsigned long>(fileSize), seconds56);
  EXPECT_EQ(atSpeed.statusLine, expected) << "rewritten at once";
  EXPECT_EQ(atSpeed.finalSize, done.finalSize);
  EXPECT_EQ(startRunsAfterSpeed, startRunsBeforeSpeed) << "a speed needs no new run";
  EXPECT_EQ(record().needsDialog, 0);
}

// "OK" and "Cancel" pressed during a run: the dialog ends once the run has
// stopped at its next row (the one end it posts), not when it would have
// completed.
TEST_F(OptionsDialog, OkOrCancelDuringARunEndsWhenTheRunStops) {
  const struct Case {
    int button;
    OSErr result;
    uint8_t needsDialog;
  } cases[] = {{IDOK, noErr, 0}, {IDCANCEL, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button == IDOK ? "OK" : "Cancel");
    HostSession fresh(kestrelModule(), window.handle());
    const Document document = positionDocument(runLongWidth, runLongHeight, 3);
    fresh.serveDocument(&document);
    TakenMessages taken;
    std::atomic<bool> pressedDuringRun{false};
    std::string finalSizeAtEnd = "none";
    taken.onTaken = [&](const MSG& message) {
      if (message.message == WM_FINISH_DIALOG) {
        char text[32] = "";
        GetDlgItemTextA(message.hwnd, IDC_FINAL_SIZE, text, sizeof text);
        finalSizeAtEnd = text;
      }
    };
    OptionsDialogDriver driver([&](DialogHand& hand) {
      pressedDuringRun = DialogHand::waitFor([&] { return runActive(hand); });
      hand.click(c.button);
    });
    EXPECT_EQ(fresh.call(formatSelectorOptionsStart), c.result);
    EXPECT_TRUE(pressedDuringRun);
    EXPECT_EQ(taken.count(WM_FINISH_DIALOG), 1);
    EXPECT_EQ(finalSizeAtEnd, "") << "the run stopped before it completed";
    StoredOptions options = {};
    ASSERT_TRUE(storedOptionsOf(fresh.revertInfoBytes(), &options));
    EXPECT_EQ(options.needsDialog, c.needsDialog);
  }
  EXPECT_EQ(alerts.count(), 0u) << "Cancel is silent";
}

// Three switches clicked at once during one run: the run starts again
// once, and the fresh run completes.
TEST_F(OptionsDialog, SeveralChangesDuringOnePauseRestartTheRunOnce) {
  const Document document = positionDocument(runLongWidth, runLongHeight, 3);
  const UINT burst = RegisterWindowMessageA("Kestrel tests: three clicks at once");
  TakenMessages taken;
  bool burstDuringRun = false;
  taken.onTaken = [&](const MSG& message) {
    if (message.message != burst) return;
    // On the dialog's thread while the worker runs: the three clicks are
    // queued behind this message and handled before the worker's end.
    burstDuringRun = !IsWindowEnabled(GetDlgItem(message.hwnd, IDC_FIND));
    for (int id : {IDC_PROGRESSIVE, IDC_BETTER_IMAGE, IDC_HUFFMAN})
      PostMessageA(GetDlgItem(message.hwnd, id), BM_CLICK, 0, 0);
  };
  int startRunsAtEnd = 0;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    DialogHand::waitFor([&] { return runActive(hand); });
    PostMessageA(hand.dialog(), burst, 0, 0);
    DialogHand::waitFor([&] { return runComplete(hand); });
    startRunsAtEnd = taken.count(WM_START_RUN);
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_TRUE(burstDuringRun);
  EXPECT_EQ(startRunsAtEnd, 2) << "the first run and one restart";
  const StoredOptions options = record();
  EXPECT_EQ(options.progressive, 1);
  EXPECT_EQ(options.betterImage, 1);
  EXPECT_EQ(options.optimizeHuffman, 0);
}

// A change and "OK" handled in one go while no run is on: the change posts a
// run and "OK" the end, so the run starts with the end waiting behind it. The
// run stops at its next row (an end that arrives while it is active waits
// for it) and the dialog ends, accepted, with the change.
TEST_F(OptionsDialog, OkRightAfterAChangeEndsOnceTheNewRunHasStopped) {
  const Document document = positionDocument(runLongWidth, runLongHeight, 3);
  const UINT burst = RegisterWindowMessageA("Kestrel tests: a change and OK at once");
  TakenMessages taken;
  bool burstWhileIdle = false;
  taken.onTaken = [&](const MSG& message) {
    if (message.message != burst) return;
    burstWhileIdle = IsWindowEnabled(GetDlgItem(message.hwnd, IDC_FIND)) != FALSE;
    PostMessageA(GetDlgItem(message.hwnd, IDC_PROGRESSIVE), BM_CLICK, 0, 0);
    PostMessageA(GetDlgItem(message.hwnd, IDOK), BM_CLICK, 0, 0);
  };
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    DialogHand::waitFor([&] { return runComplete(hand); });
    PostMessageA(hand.dialog(), burst, 0, 0);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_TRUE(burstWhileIdle);
  EXPECT_EQ(taken.count(WM_START_RUN), 2) << "the run that the change asked for";
  EXPECT_GE(taken.count(WM_FINISH_DIALOG), 1);
  EXPECT_EQ(record().progressive, 1);
  EXPECT_EQ(record().needsDialog, 0);
  // The run of the old settings had completed: its file must not be the one
  // written.
  DWORD size = 0;
  EXPECT_TRUE(writeFile(&size).progressive);
}

// The document's pixels compressed by plain libjpeg with a record's settings.
std::vector<uint8_t> plainFile(const Document& document, const StoredOptions& options) {
  const PlainImage image = {document.samples(), uint32_t(document.width()),
                            uint32_t(document.height()), int32_t(document.width() * 3), 3};
  return encodeJpeg(image, {options.quality, options.smoothing, options.betterImage != 0,
                            options.progressive != 0, options.optimizeHuffman != 0});
}

// With "Smaller file" ticked the exact size shown is that of the file "OK"
// writes, a smaller file (its stored record says so) that decodes. The costs
// beside the switches come only once the run of the current settings is done.
TEST_F(OptionsDialog, SmallerFileSizeShownIsTheFileOkWrites) {
  const Document document = positionDocument(400, 300, 3);
  Readout done;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    if (!hand.ticked(IDC_SMALLER_FILE)) hand.click(IDC_SMALLER_FILE);
    // The cost of turning it off: the text the first run left ("On: ...")
    // is not yet the new run's.
    DialogHand::waitFor([&] { return startsWith(hand.text(IDC_SMALLER_FILE_COST), "Off:"); });
    done = readoutOf(hand);
    hand.click(IDOK);
  });
  ASSERT_EQ(result, noErr);
  EXPECT_EQ(record().originalFlags & 0x80, 0x80) << "the smaller file is accepted";
  DWORD fileSize = 0;
  const DecodedJpeg decoded = writeFile(&fileSize);
  EXPECT_EQ(decoded.width, 400u);
  EXPECT_FALSE(decoded.progressive);
  char expected[128];
  snprintf(expected, sizeof expected, "File Size:  %lu bytes - ",
           static_cast<unsigned long>(fileSize));
  EXPECT_TRUE(startsWith(done.statusLine, expected)) << done.statusLine << " / " << fileSize;
}

// "OK" after the exact size is shown: the file written is the run's own
// stream, plain libjpeg's bytes for the accepted settings. When the record
// the host hands back to WriteStart says otherwise, the kept stream is not
// used: the file follows the record.
TEST_F(OptionsDialog, OkWritesTheRunsFileOnlyWhileTheRecordStillMatchesIt) {
  const Document document = positionDocument(400, 300, 3);
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    DialogHand::waitFor([&] { return runComplete(hand); });
    hand.click(IDOK);
  });
  ASSERT_EQ(result, noErr);
  const StoredOptions accepted = record();
  DWORD size = 0;
  writeFile(&size);
  EXPECT_TRUE(fileBytes(file.path()) == plainFile(document, accepted));

  ASSERT_EQ(showDialog(document,
                       [&](DialogHand& hand) {
                         DialogHand::waitFor([&] { return runComplete(hand); });
                         hand.click(IDOK);
                       }),
            noErr);
  AcceptedSettings changed;
  changed.quality = accepted.quality == 80 ? 81 : 80;
  changed.smoothing = accepted.smoothing;
  changed.progressive = accepted.progressive;
  changed.betterImage = accepted.betterImage;
  changed.optimizeHuffman = accepted.optimizeHuffman;
  ASSERT_TRUE(session.setRevertInfo(forgedRecord(changed, session.revertInfoBytes())));
  writeFile(&size);
  const StoredOptions forged = record();
  EXPECT_EQ(forged.quality, changed.quality);
  EXPECT_TRUE(fileBytes(file.path()) == plainFile(document, forged));
}

// The sliders are drawn straight onto the dialog: they must still be there
// after the dialog has been repainted with its background erased.
TEST_F(OptionsDialog, SlidersSurviveARepaint) {
  const Document document = positionDocument(64, 48, 3);
  std::vector<COLORREF> before, after;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    auto rulerPixels = [&] {
      std::vector<COLORREF> pixels;
      for (int id : {IDC_QUALITY_SLIDER, IDC_SMOOTHING_SLIDER}) {
        const RECT slider = hand.itemRect(id);
        // The ruler's line on row 11, its background on row 2.
        pixels.push_back(pixelOf(hand.dialog(), slider.left + 100, slider.top + 11));
        pixels.push_back(pixelOf(hand.dialog(), slider.left + 100, slider.top + 2));
      }
      return pixels;
    };
    DialogHand::waitFor([&] { return runComplete(hand); });
    waitUntilPaintedAndTiled(hand);
    before = rulerPixels();
    // Invalidated as a window moved away would leave it; the modal loop
    // paints it when it next finds its queue empty.
    InvalidateRect(hand.dialog(), nullptr, TRUE);
    DialogHand::waitFor([&] { return !GetUpdateRect(hand.dialog(), nullptr, FALSE); });
    Sleep(100);
    after = rulerPixels();
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[0], RGB(0, 0, 0)) << "the ruler's line";
  EXPECT_EQ(before[1], RGB(192, 192, 192)) << "the ruler's background";
  EXPECT_EQ(after, before);
}

// A pane switched off is light gray; the tiles rendered meanwhile show when it
// is switched on again.
TEST_F(OptionsDialog, HiddenJpegPaneStillReceivesTheTiles) {
  const Document document = noiseDocument(96, 64);
  COLORREF hiddenCentre = 0;
  std::vector<COLORREF> source, shown;
  TakenMessages taken;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    HWND jpegPane = hand.paneOver(IDC_JPEG_PANE);
    HWND sourcePane = hand.paneOver(IDC_SOURCE_PANE);
    RECT client = {};
    GetClientRect(jpegPane, &client);
    // The image is centred: the middle of each pane shows image pixels.
    const int x = client.right / 2, y = client.bottom / 2;
    hand.click(IDC_SHOW_JPEG);
    hand.type(IDC_QUALITY_EDIT, "0");  // a fresh run at the coarsest quality
    waitForLaterRun(hand, taken);
    waitUntilPaintedAndTiled(hand);
    hiddenCentre = pixelOf(jpegPane, x, y);
    hand.click(IDC_SHOW_JPEG);
    for (int dy = 0; dy < 8; dy++)
      for (int dx = 0; dx < 8; dx++) {
        shown.push_back(pixelOf(jpegPane, x + dx, y + dy));
        source.push_back(pixelOf(sourcePane, x + dx, y + dy));
      }
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_EQ(hiddenCentre, RGB(192, 192, 192));
  ASSERT_EQ(shown.size(), 64u);
  int gaps = 0;
  for (size_t i = 0; i < shown.size(); i++) {
    gaps += largestChannelGap(shown[i], source[i]);
  }
  // Uniform noise lies 64 away from its block's average on the mean; a pane
  // still showing the source would differ by nothing.
  EXPECT_GT(gaps / 64, 30) << "the noise shows as compressed at quality 0";
}

// An image larger than the panes opens centred; a drag in either pane moves
// both views, and never past the image's edges.
TEST_F(OptionsDialog, PanesPanTogetherWithinTheImage) {
  const int32_t width = 800, height = 600;
  const Document document = positionDocument(width, height, 3);
  int clientWidth = 0, clientHeight = 0;
  COLORREF atStart = 0, panned = 0, jpegPanned = 0, atTheCorner = 0, lastPixel = 0,
           jpegLastPixel = 0, firstPixel = 0;
  TakenMessages taken;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    HWND sourcePane = hand.paneOver(IDC_SOURCE_PANE);
    HWND jpegPane = hand.paneOver(IDC_JPEG_PANE);
    RECT client = {};
    GetClientRect(sourcePane, &client);
    clientWidth = client.right;
    clientHeight = client.bottom;
    // Tiles close to the source.
    hand.type(IDC_QUALITY_EDIT, "100");
    hand.type(IDC_SMOOTHING_EDIT, "0");
    waitForLaterRun(hand, taken);
    waitUntilPaintedAndTiled(hand);
    atStart = pixelOf(sourcePane, 0, 0);
    hand.drag(jpegPane, POINT{50, 50}, POINT{100, 90});
    panned = pixelOf(sourcePane, 0, 0);
    // The tiles that came into view are rendered a batch at a time.
    DialogHand::waitFor([&] { return largestChannelGap(pixelOf(jpegPane, 0, 0), panned) <= 16; });
    jpegPanned = pixelOf(jpegPane, 0, 0);
    hand.drag(sourcePane, POINT{100, 100}, POINT{2000, 2000});  // captured beyond the pane
    atTheCorner = pixelOf(sourcePane, 0, 0);
    hand.drag(sourcePane, POINT{100, 100}, POINT{-2000, -2000});
    lastPixel = pixelOf(sourcePane, clientWidth - 1, clientHeight - 1);
    DialogHand::waitFor([&] {
      return largestChannelGap(pixelOf(jpegPane, clientWidth - 1, clientHeight - 1), lastPixel) <=
             16;
    });
    jpegLastPixel = pixelOf(jpegPane, clientWidth - 1, clientHeight - 1);
    firstPixel = pixelOf(sourcePane, 0, 0);
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  ASSERT_LT(clientWidth, width);
  ASSERT_LT(clientHeight, height);
  auto imageColour = [&](int32_t x, int32_t y) {
    return RGB(positionSample(x, y, width, 0), positionSample(x, y, width, 1),
               positionSample(x, y, width, 2));
  };
  const int32_t startX = (width - clientWidth) / 2, startY = (height - clientHeight) / 2;
  EXPECT_EQ(atStart, imageColour(startX, startY));
  EXPECT_EQ(panned, imageColour(startX - 50, startY - 40));
  EXPECT_LE(largestChannelGap(jpegPanned, panned), 16) << "the JPEG pane moved along";
  EXPECT_EQ(atTheCorner, imageColour(0, 0));
  EXPECT_EQ(lastPixel, imageColour(width - 1, height - 1));
  EXPECT_EQ(firstPixel, imageColour(width - clientWidth, height - clientHeight));
  EXPECT_LE(largestChannelGap(jpegLastPixel, lastPixel), 16);
}

// "Find" pressed once the first run has completed: dialog 137 comes over the
// disabled options dialog and goes, and the quality box then shows the
// quality that the engine's own search settles on for the typed target (with
// "at most" ticked, the largest of its trials not above the target). "OK"
// accepts it, and the file written is the size that search measured there.
// The box is set either way, whatever the last dialog left in the registry.
class OptionsDialogFind : public OptionsDialog, public testing::WithParamInterface<bool> {};

TEST_P(OptionsDialogFind, SetsTheQualityThatTheEnginesSearchChooses) {
  const bool atMost = GetParam();
  Document photo;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  const uint32_t targetK = 6;
  const EngineSearch engine = engineTargetSearch(photo, settingsWith(50, 10), targetK * 1024);
  ASSERT_NE(engine.quality, 50u) << "a target that moves the quality";
  unsigned expected = engine.quality;
  if (atMost) {
    uint32_t best = 0;
    for (const auto& trial : engine.trials)
      if (trial.second <= targetK * 1024 && trial.second >= best)
        best = trial.second, expected = trial.first;
    ASSERT_NE(expected, engine.quality) << "the nearest size lies above the target";
  }
  TakenMessages taken;
  std::atomic<HWND> progress{nullptr};
  std::atomic<bool> ownerDisabled{false};
  taken.onTaken = [&](const MSG& message) {
    char caption[64] = "";
    if (message.message != WM_START_RUN || progress ||
        !GetWindowTextA(message.hwnd, caption, sizeof caption) ||
        !startsWith(caption, "Targeting File Size"))
      return;
    progress = message.hwnd;
    const HWND owner = GetWindow(message.hwnd, GW_OWNER);
    ownerDisabled = owner == findOptionsDialog() && !IsWindowEnabled(owner);
  };
  bool findEnabled = false, progressGone = false;
  std::string qualityAfter, targetAfter;
  const OSErr result = showDialog(photo, [&](DialogHand& hand) {
    DialogHand::waitFor([&] { return runComplete(hand); });
    hand.type(IDC_TARGET_EDIT, std::to_string(targetK).c_str());
    if (hand.ticked(IDC_FIND_AT_MOST) != atMost) hand.click(IDC_FIND_AT_MOST);
    findEnabled = hand.enabled(IDC_FIND);
    hand.click(IDC_FIND);
    progressGone = DialogHand::waitFor([&] { return progress && !IsWindow(progress); });
    qualityAfter = hand.text(IDC_QUALITY_EDIT);
    targetAfter = hand.text(IDC_TARGET_EDIT);
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_TRUE(findEnabled);
  EXPECT_NE(progress.load(), nullptr) << "dialog 137 was shown";
  EXPECT_TRUE(progressGone);
  EXPECT_TRUE(ownerDisabled) << "dialog 137 is modal over the options dialog";
  EXPECT_EQ(qualityAfter, std::to_string(expected));
  EXPECT_EQ(targetAfter, std::to_string(targetK));
  EXPECT_EQ(record().quality, expected);
  DWORD fileSize = 0;
  writeFile(&fileSize);
  EXPECT_EQ(fileSize, engine.sizeAt(expected));
  if (atMost) {
    EXPECT_LE(fileSize, targetK * 1024);
  }
  EXPECT_EQ(alerts.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(NearestAndAtMost, OptionsDialogFind, testing::Bool());

}  // namespace

namespace {

// The size a measuring run of the job counts for the photograph (the size its
// save writes, as the compression tests show).
uint32_t measuredSize(Document& photo, const CompressionSettings& settings) {
  CompressionJob job(uint32_t(photo.width()), uint32_t(photo.height()), photo.samples(),
                     photo.width() * 3, nullptr, 0);
  applySettings(job, settings);
  job.setMode(RunMeasure);
  job.run();
  return job.bytesWritten;
}

std::string costOf(uint32_t base, uint32_t changed) {
  const double difference = double(changed) - double(base);
  char text[48];
  snprintf(text, sizeof text, "%+.1f K (%+.1f %%)", difference / 1024.0, 100.0 * difference / base);
  return text;
}

// The settings the dialog shows.
CompressionSettings shownSettings(const DialogHand& hand) {
  return settingsWith(uint8_t(atoi(hand.text(IDC_QUALITY_EDIT).c_str())),
                      uint8_t(atoi(hand.text(IDC_SMOOTHING_EDIT).c_str())),
                      hand.ticked(IDC_BETTER_IMAGE), hand.ticked(IDC_HUFFMAN),
                      hand.ticked(IDC_PROGRESSIVE));
}

// What the costs beside the switches and the smoothing box must read for the
// shown settings: the differences of the sizes their saves write.
std::vector<std::string> expectedCosts(Document& photo, const CompressionSettings& shown) {
  const uint32_t base = measuredSize(photo, shown);
  std::vector<std::string> texts;
  // Each switch's text names the state it costs: the other one.
  auto other = [](uint8_t on) { return std::string(on ? "Off: " : "On: "); };
  CompressionSettings s = shown;
  s.progressive ^= 1;
  texts.push_back(other(shown.progressive) + costOf(base, measuredSize(photo, s)));
  s = shown, s.betterImage ^= 1;
  texts.push_back(other(shown.betterImage) + costOf(base, measuredSize(photo, s)));
  s = shown, s.optimizeHuffman ^= 1;
  texts.push_back(other(shown.optimizeHuffman) + costOf(base, measuredSize(photo, s)));
  s = shown;
  std::string smoothing;
  for (int value : {0, shown.smoothing - 10, shown.smoothing + 10}) {
    if (value < 0 || value > 100 || value == shown.smoothing || (value == 0 && !smoothing.empty()))
      continue;
    s.smoothing = uint8_t(value);
    smoothing += (smoothing.empty() ? "" : "   ") + std::to_string(value) + ": " +
                 costOf(base, measuredSize(photo, s));
    s = shown;
  }
  texts.push_back(smoothing);
  return texts;
}

std::vector<std::string> shownCosts(const DialogHand& hand) {
  std::vector<std::string> texts;
  for (int place = 1; place <= 4; place++) texts.push_back(hand.text(IDC_COST_FIRST + place));
  return texts;
}

}  // namespace

// After each completed run the costs of the options one change away stand
// beside their controls, equal to the differences of the saves' sizes, with
// the SSIM under "Speed:"; after a change they follow the new settings.
TEST_F(OptionsDialog, CostsOfEveryOptionFollowEachCompletedRun) {
  // As in the module, whose every call parks its helpers: the second set
  // runs on the first one's threads and in its kept memory.
  const HelperPoolScope helperPool;
  Document photo;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  std::vector<std::string> first, firstExpected, second, secondExpected;
  std::string ssim;
  showDialog(photo, [&](DialogHand& hand) {
    DialogHand::waitFor([&] { return runComplete(hand); });
    DialogHand::waitFor([&] { return !hand.text(IDC_COST_FIRST + 4).empty(); });
    first = shownCosts(hand);
    ssim = hand.text(IDC_COST_FIRST);
    holdForScreenshot("option-costs");
    firstExpected = expectedCosts(photo, shownSettings(hand));
    hand.click(IDC_PROGRESSIVE);
    // The new set is shown in place order: once the smoothing text stands
    // again beside a changed progressive one, the switches' are all in.
    DialogHand::waitFor([&] {
      return hand.text(IDC_COST_FIRST + 1) != first[0] && !hand.text(IDC_COST_FIRST + 4).empty();
    });
    second = shownCosts(hand);
    secondExpected = expectedCosts(photo, shownSettings(hand));
    hand.click(IDCANCEL);
  });
  EXPECT_EQ(first, firstExpected);
  EXPECT_EQ(second, secondExpected);
  EXPECT_NE(first[0], second[0]) << "the progressive cost flips sign with the switch";
  EXPECT_EQ(ssim.compare(0, 7, "SSIM 0."), 0) << ssim;
  EXPECT_EQ(SizingRun::liveWorkers(), 0);
  EXPECT_EQ(progressiveSizeThreads(), 0);
}

// Where the focus of the dialog's thread is, in words.
std::string describeFocus(HWND dialog) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return "unknown";
  if (!info.hwndFocus) return "none";
  if (!IsWindowEnabled(info.hwndFocus)) return "a disabled control";
  return IsChild(dialog, info.hwndFocus) || info.hwndFocus == dialog ? "a live control"
                                                                     : "another window";
}

// The focus once the dialog is the active window again with a focus of its
// own: a modal box over it that closes hands the activation back through
// the window system, which under load comes well after the box has gone. A
// focus left on a disabled control is a focus too, and is reported as such;
// one that never comes is reported as none.
std::string focusOnceActive(HWND dialog) {
  DialogHand::waitFor(
      [&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) &&
               info.hwndActive == dialog && info.hwndFocus != nullptr;
      },
      10000);
  return describeFocus(dialog);
}

// "Find" and a click in the curve leave the focus on the button pressed,
// which the run they start disables: the focus moves to a live control, so
// that Ctrl+0/1/+/- and typing reach the dialog without a click first.
TEST_F(OptionsDialog, FindAndTheCurveLeaveTheFocusOnALiveControl) {
  Document photo;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  for (const int button : {IDC_CURVE, IDC_FIND}) {
    SCOPED_TRACE(button == IDC_CURVE ? "Curve" : "Find");
    bool chosen = false;
    std::string focus, focusAfterRun;
    showDialog(photo, [&](DialogHand& hand) {
      DialogHand::waitFor([&] { return runComplete(hand); });
      const std::string before = hand.text(IDC_QUALITY_EDIT);
      if (button == IDC_FIND) hand.type(IDC_TARGET_EDIT, "3");
      PostMessageA(hand.item(button), BM_CLICK, 0, 0);
      if (button == IDC_CURVE) {
        HWND curve = nullptr;
        if (!DialogHand::waitFor([&] {
              curve = FindWindowA("KestrelQualityCurve",
                                  "Curve: size and SSIM over quality, every point measured");
              return curve != nullptr;
            }))
          return;
        const RECT plot = curvePlotArea(curve);
        const int x = plot.left + (plot.right - plot.left) * 80 / 100;
        PostMessageA(curve, WM_LBUTTONUP, 0, MAKELPARAM(x, (plot.top + plot.bottom) / 2));
      }
      chosen = DialogHand::waitFor(
          [&] { return hand.text(IDC_QUALITY_EDIT) != before && IsWindowEnabled(hand.dialog()); });
      focus = focusOnceActive(hand.dialog());
      DialogHand::waitFor([&] { return runComplete(hand); });
      focusAfterRun = focusOnceActive(hand.dialog());
      hand.click(IDCANCEL);
    });
    ASSERT_TRUE(chosen) << "no new quality was chosen";
    EXPECT_EQ(focus, "a live control");
    EXPECT_EQ(focusAfterRun, "a live control");
  }
}

// The "Sampling:" combo and the Better Image box in step: 4:2:2 unticks the
// box, ticking it is 4:4:4 and unticking it 4:2:0. Beside the combo stands
// the cost of the sampling the box does not reach (4:2:2, or 4:2:0 from
// 4:2:2), equal to the difference of the saves' sizes; OK at 4:2:2 writes a
// 2 x 1 file of the size measured, and keeps 4:2:2 in the record.
TEST_F(OptionsDialog, SamplingComboAndBetterImageBoxStayInStep) {
  // OK keeps 4:2:2 in the registry: no other dialog may start from it.
  PersistedStateLock lock;
  clearPersistedState();
  Document photo;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  struct Seen {
    int chosen;
    bool ticked;
    std::string samplingCost;
    std::string betterImageCost;
  };
  std::vector<Seen> seen;
  CompressionSettings shown;
  auto settle = [&](DialogHand& hand, const char* label) {
    DialogHand::waitFor([&] {
      return runComplete(hand) && hand.text(IDC_SAMPLING_COST).compare(0, 7, label) == 0 &&
             !hand.text(IDC_BETTER_IMAGE_COST).empty();
    });
    seen.push_back({hand.chosen(IDC_SAMPLING_COMBO), hand.ticked(IDC_BETTER_IMAGE),
                    hand.text(IDC_SAMPLING_COST), hand.text(IDC_BETTER_IMAGE_COST)});
  };
  const OSErr result = showDialog(photo, [&](DialogHand& hand) {
    shown = shownSettings(hand);
    settle(hand, "4:2:2: ");
    hand.choose(IDC_SAMPLING_COMBO, 1);
    settle(hand, "4:2:0: ");
    holdForScreenshot("sampling-422");
    hand.click(IDC_BETTER_IMAGE);
    settle(hand, "4:2:2: ");
    hand.click(IDC_BETTER_IMAGE);
    settle(hand, "4:2:2: ");
    hand.choose(IDC_SAMPLING_COMBO, 2);
    seen.push_back({hand.chosen(IDC_SAMPLING_COMBO), hand.ticked(IDC_BETTER_IMAGE), "", ""});
    hand.choose(IDC_SAMPLING_COMBO, 1);
    settle(hand, "4:2:0: ");
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  CompressionSettings at420 = shown, at422 = shown, at444 = shown;
  at422.sampling422 = 1;
  at444.betterImage = 1;
  const uint32_t size420 = measuredSize(photo, at420), size422 = measuredSize(photo, at422),
                 size444 = measuredSize(photo, at444);
  const std::string to420 = "4:2:0: " + costOf(size422, size420);
  const std::string to422 = "4:2:2: " + costOf(size420, size422);
  ASSERT_EQ(seen.size(), 6u);
  const Seen expected[] = {
      {0, false, to422, "On: " + costOf(size420, size444)},
      {1, false, to420, "On: " + costOf(size422, size444)},
      {2, true, "4:2:2: " + costOf(size444, size422), "Off: " + costOf(size444, size420)},
      {0, false, to422, "On: " + costOf(size420, size444)},
      {2, true, "", ""},
      {1, false, to420, "On: " + costOf(size422, size444)},
  };
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].chosen, expected[i].chosen);
    EXPECT_EQ(seen[i].ticked, expected[i].ticked);
    EXPECT_EQ(seen[i].samplingCost, expected[i].samplingCost);
    EXPECT_EQ(seen[i].betterImageCost, expected[i].betterImageCost);
  }
  const StoredOptions stored = record();
  EXPECT_EQ(stored.betterImage, 0);
  EXPECT_EQ(stored.originalFlags & 0x40, 0x40);
  DWORD fileSize = 0;
  const DecodedJpeg decoded = writeFile(&fileSize);
  EXPECT_EQ(decoded.hSampling, (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(decoded.vSampling, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(fileSize, size422);
  EXPECT_EQ(loadRegistrySettings().remembered.sampling422, 1);
  EXPECT_EQ(alerts.count(), 0u);
  clearPersistedState();
}

// "Curve" after a completed run: a window over the disabled dialog measures
// its 21 points; a click on the plot at quality 80 closes it and sets 80,
// which a new run then estimates and "OK" accepts.
TEST_F(OptionsDialog, CurveClickSetsTheQuality) {
  Document photo;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  bool dialogDisabled = false, measured = false, curveGone = false;
  std::string qualityAfter;
  const OSErr result = showDialog(photo, [&](DialogHand& hand) {
    DialogHand::waitFor([&] { return runComplete(hand); });
    // Posted, as a click would be: the button's handler runs the curve's own
    // loop and returns only once the curve is closed.
    PostMessageA(hand.item(IDC_CURVE), BM_CLICK, 0, 0);
    HWND curve = nullptr;
    measured = DialogHand::waitFor([&] {
      curve = FindWindowA("KestrelQualityCurve",
                          "Curve: size and SSIM over quality, every point measured");
      return curve != nullptr;
    });
    if (!measured) return;
    dialogDisabled = !IsWindowEnabled(findOptionsDialog());
    const RECT plot = curvePlotArea(curve);
    const int x = plot.left + (plot.right - plot.left) * 80 / 100;
    ASSERT_EQ(curveQualityAt(plot, x), 80);
    PostMessageA(curve, WM_LBUTTONUP, 0, MAKELPARAM(x, (plot.top + plot.bottom) / 2));
    curveGone = DialogHand::waitFor([&] { return !IsWindow(curve); });
    DialogHand::waitFor([&] { return hand.text(IDC_QUALITY_EDIT) == "80" && runComplete(hand); });
    qualityAfter = hand.text(IDC_QUALITY_EDIT);
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_TRUE(measured) << "every point of the curve was measured";
  EXPECT_TRUE(dialogDisabled) << "the curve is modal over the options dialog";
  EXPECT_TRUE(curveGone);
  EXPECT_EQ(qualityAfter, "80");
  EXPECT_EQ(record().quality, 80);
  EXPECT_EQ(SizingRun::liveWorkers(), 0);
}
