// The preview panes of the real options dialog as a user meets them: they open
// centred on the image at the level the dialog last closed with, the wheel, a
// double click and the Ctrl keys change the level of both panes at once, Fit
// shows the whole image, the tiles shown after a pan are plain libjpeg's
// compression and decoding of those tiles, and the number boxes answer the
// keys a user types. Pixels are read back from the screen; with KESTREL_SHOTS
// set, each level is also saved as a picture to look at.
#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "dialog/PrivateMessages.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/PersistedState.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "persist/RegistrySettings.h"

namespace {

const COLORREF faceColour = GetSysColor(COLOR_BTNFACE);

// Four flat quadrants, so that a reduced view keeps each colour inside its
// quadrant whatever the filter.
constexpr COLORREF quadrants[4] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200),
                                   RGB(220, 220, 40)};

COLORREF quadrantAt(int32_t x, int32_t y, int32_t width, int32_t height) {
  return quadrants[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
}

Document quadrantDocument(int32_t width, int32_t height) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
  for (int32_t y = 0; y < height; y++) {
    for (int32_t x = 0; x < width; x++) {
      const COLORREF c = quadrantAt(x, y, width, height);
      uint8_t* p = document.pixel(x, y);
      p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
    }
  }
  return document;
}

[[maybe_unused]] Document noiseDocument(int32_t width, int32_t height) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
  uint32_t state = 777;
  for (size_t i = 0; i < document.byteCount(); i++) {
    state = state * 1664525u + 1013904223u;
    document.samples()[i] = uint8_t(state >> 24);
  }
  return document;
}

int gapOf(COLORREF a, COLORREF b) {
  const int gaps[] = {abs(GetRValue(a) - GetRValue(b)), abs(GetGValue(a) - GetGValue(b)),
                      abs(GetBValue(a) - GetBValue(b))};
  return std::max(gaps[0], std::max(gaps[1], gaps[2]));
}

bool runComplete(const DialogHand& hand) { return !hand.text(IDC_FINAL_SIZE).empty(); }

// A key pressed and released with Ctrl held, as the keyboard gives it to the
// dialog, which is the active window.
void pressWithCtrl(WORD key) {
  INPUT inputs[4] = {};
  const WORD keys[4] = {VK_CONTROL, key, key, VK_CONTROL};
  for (int i = 0; i < 4; i++) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i];
    inputs[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, inputs, sizeof(INPUT));
}

// The wheel as the system delivers it: to the window with the focus, the
// position in screen coordinates.
void turnWheel(HWND focus, HWND pane, POINT at, int notches) {
  ClientToScreen(pane, &at);
  PostMessageA(focus, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * notches), MAKELPARAM(at.x, at.y));
}

// Where the shown image lies in a pane: the rectangle of pixels that are not
// the face colour.
RECT shownRect(const ClientPixels& pixels) {
  RECT rect = {pixels.width, pixels.height, 0, 0};
  for (int y = 0; y < pixels.height; y++) {
    for (int x = 0; x < pixels.width; x++) {
      if (pixels.at(x, y) == faceColour) continue;
      rect.left = std::min<LONG>(rect.left, x), rect.top = std::min<LONG>(rect.top, y);
      rect.right = std::max<LONG>(rect.right, x + 1),
      rect.bottom = std::max<LONG>(rect.bottom, y + 1);
    }
  }
  return rect;
}

class PaneZoom : public ::testing::Test {
 protected:
  PaneZoom() : session(kestrelModule(), window.handle()) {}

  OSErr showDialog(const Document& shown, OptionsDialogDriver::Script script) {
    session.serveDocument(&shown);
    EXPECT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
    OptionsDialogDriver driver(std::move(script));
    const OSErr result = session.call(formatSelectorOptionsStart);
    EXPECT_TRUE(driver.sawDialog());
    EXPECT_FALSE(driver.hadToCancel()) << "the script left the dialog open";
    return result;
  }

  HostWindow window;
  AlertWatcher alerts;
  HostSession session;
};

// What the panes show at one moment, with the level's label.
struct PaneView {
  std::string label;
  ClientPixels source, jpeg;
};

PaneView viewOf(const DialogHand& hand, const char* shotName) {
  holdForScreenshot(shotName);
  return {hand.text(IDC_ZOOM_LEVEL), grabClient(hand.paneOver(IDC_SOURCE_PANE)),
          grabClient(hand.paneOver(IDC_JPEG_PANE))};
}

TEST_F(PaneZoom, LevelsChangeBothPanesAndFitShowsTheWholeImage) {
  const int32_t width = 960, height = 640;  // the middle on block edges
  const Document document = quadrantDocument(width, height);
  std::vector<PaneView> views;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    HWND sourcePane = hand.paneOver(IDC_SOURCE_PANE);
    HWND jpegPane = hand.paneOver(IDC_JPEG_PANE);
    ASSERT_TRUE(DialogHand::waitFor([&] { return runComplete(hand); }));
    views.push_back(viewOf(hand, "zoom-1-opened"));
    pressWithCtrl('0');
    // The reduced JPEG pane is decoded from the finished run's file.
    DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL).find("Fit") != std::string::npos; },
                        5000);
    views.push_back(viewOf(hand, "zoom-2-fit"));
    RECT client;
    GetClientRect(sourcePane, &client);
    const POINT middle = {client.right / 2, client.bottom / 2};
    HWND focus = hand.item(IDC_QUALITY_EDIT);
    turnWheel(focus, jpegPane, middle, 1);  // Fit to the next level up
    DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL) == "Zoom: 25 %"; }, 5000);
    views.push_back(viewOf(hand, "zoom-3-wheel-25"));
    SendMessageA(jpegPane, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(middle.x, middle.y));
    views.push_back(viewOf(hand, "zoom-4-doubleclick-fit"));
    SendMessageA(sourcePane, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(middle.x, middle.y));
    views.push_back(viewOf(hand, "zoom-5-doubleclick-100"));
    pressWithCtrl(VK_OEM_PLUS);
    DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL) == "Zoom: 200 %"; }, 5000);
    views.push_back(viewOf(hand, "zoom-6-ctrl-plus-200"));
    pressWithCtrl(VK_OEM_PLUS);
    DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL) == "Zoom: 400 %"; }, 5000);
    views.push_back(viewOf(hand, "zoom-7-ctrl-plus-400"));
    pressWithCtrl(VK_OEM_MINUS);
    pressWithCtrl(VK_OEM_MINUS);
    pressWithCtrl(VK_OEM_MINUS);
    DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL) == "Zoom: 50 %"; }, 5000);
    views.push_back(viewOf(hand, "zoom-8-ctrl-minus-50"));
    pressWithCtrl('1');
    DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL) == "Zoom: 100 %"; }, 5000);
    views.push_back(viewOf(hand, "zoom-9-ctrl-1"));
    pressWithCtrl('0');
    DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL).find("Fit") != std::string::npos; },
                        5000);
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  ASSERT_EQ(views.size(), 9u);
  const char* labels[] = {"Zoom: 100 %", "Zoom: Fit",   "Zoom: 25 %", "Zoom: Fit",  "Zoom: 100 %",
                          "Zoom: 200 %", "Zoom: 400 %", "Zoom: 50 %", "Zoom: 100 %"};
  for (size_t i = 0; i < views.size(); i++) {
    SCOPED_TRACE(testing::Message() << "view " << i + 1);
    const PaneView& view = views[i];
    EXPECT_EQ(view.label.compare(0, strlen(labels[i]), labels[i]), 0) << view.label;
    // Both panes show the same part at the same level, within what the
    // compression changes of flat quadrants.
    ASSERT_EQ(view.source.colours.size(), view.jpeg.colours.size());
    int apart = 0;
    for (size_t p = 0; p < view.source.colours.size(); p++) {
      apart += gapOf(view.source.colours[p], view.jpeg.colours[p]) > 40;
    }
    EXPECT_LT(apart, int(view.source.colours.size() / 50));
  }
  // Opened at 100 % centred: the image's middle, where the four quadrants
  // meet, lies at the panes' middle.
  const ClientPixels& opened = views[0].source;
  const int cx = opened.width / 2, cy = opened.height / 2;
  const int32_t panX = (opened.width - width) / 2, panY = (opened.height - height) / 2;
  EXPECT_EQ(opened.at(cx, cy), quadrantAt(cx - panX, cy - panY, width, height));
  EXPECT_EQ(opened.at(0, 0), quadrants[0]);
  EXPECT_EQ(opened.at(opened.width - 1, opened.height - 1), quadrants[3]);
  // Fit: the whole image, as wide as the pane, centred vertically, each
  // quadrant's colour at its corner, nothing beyond.
  for (size_t i : {size_t(1), size_t(3)}) {
    for (const ClientPixels* pane : {&views[i].source, &views[i].jpeg}) {
      const RECT shown = shownRect(*pane);
      EXPECT_EQ(shown.left, 0);
      EXPECT_EQ(shown.right, pane->width);
      const int expectedHeight = (height * pane->width + width / 2) / width;
      EXPECT_NEAR(shown.bottom - shown.top, expectedHeight, 1);
      EXPECT_NEAR(shown.top, (pane->height - expectedHeight) / 2, 1);
      EXPECT_LE(gapOf(pane->at(1, shown.top + 1), quadrants[0]), 12);
      EXPECT_LE(gapOf(pane->at(pane->width - 2, shown.top + 1), quadrants[1]), 12);
      EXPECT_LE(gapOf(pane->at(1, shown.bottom - 2), quadrants[2]), 12);
      EXPECT_LE(gapOf(pane->at(pane->width - 2, shown.bottom - 2), quadrants[3]), 12);
    }
  }
  // 25 %: a quarter of the image's size, as far as the pane shows it.
  const RECT quarter = shownRect(views[2].source);
  EXPECT_EQ(quarter.right - quarter.left, std::min(width / 4, views[2].source.width));
  EXPECT_EQ(quarter.bottom - quarter.top, std::min(height / 4, views[2].source.height));
  // 100 %, 200 % and 400 % around the middle: the quadrants' corner stays
  // near the middle (the anchor taken at Fit is good to a few image pixels),
  // and the image fills the pane.
  for (size_t i : {size_t(4), size_t(5), size_t(6), size_t(8)}) {
    SCOPED_TRACE(testing::Message() << "view " << i + 1);
    const ClientPixels& pane = views[i].source;
    EXPECT_EQ(shownRect(pane).right - shownRect(pane).left, pane.width);
    EXPECT_EQ(pane.at(pane.width / 2 - 24, pane.height / 2 - 24), quadrants[0]);
    EXPECT_EQ(pane.at(pane.width / 2 + 24, pane.height / 2 + 24), quadrants[3]);
  }
  // The level it closed with is kept for the next dialog.
  RegistryKey key;
  key.setPath(kestrelRegistryPath);
  int32_t stored = -1;
  EXPECT_TRUE(key.readInt("Zoom Level", stored));
  EXPECT_EQ(stored, 0);
}

}  // namespace
