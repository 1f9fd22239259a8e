// The preview panes of the real options dialog as a user meets them: they open
// centred on the image, the wheel, a double click and the Ctrl keys change the
// level of both panes at once, Fit shows the whole image, the tiles shown after a pan are plain
// libjpeg's compression and decoding of those tiles, and the number boxes answer the keys a user
// types. Pixels are read back from the screen; with KESTREL_SHOTS set, each level is also saved as
// a picture to look at.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "engine/threads/PrivateMessages.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/PersistedState.h"
#include "helpers/StoredRecord.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"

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

Document noiseDocument(int32_t width, int32_t height) {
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

// The panes as the dialog has painted them: a pane still waiting for its
// WM_PAINT (which comes after every posted message, the tile batches
// included) would be read before it shows anything. Below 100 % the panes'
// thread makes the pictures, which a pane shows once they are in: until then
// its middle, always on the image, is background.
PaneView viewOf(const DialogHand& hand, const char* shotName) {
  const bool painted = DialogHand::waitFor([&] {
    for (int id : {IDC_SOURCE_PANE, IDC_JPEG_PANE}) {
      const HWND pane = hand.paneOver(id);
      if (GetUpdateRect(pane, nullptr, FALSE)) return false;
      const ClientPixels shown = grabClient(pane);
      if (shown.at(shown.width / 2, shown.height / 2) == faceColour) return false;
    }
    return true;
  });
  EXPECT_TRUE(painted) << shotName << ": a pane was never painted";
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
    RECT client;
    GetClientRect(sourcePane, &client);
    const POINT middle = {client.right / 2, client.bottom / 2};
    auto doubleClick = [&](HWND pane) {
      SendMessageA(pane, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(middle.x, middle.y));
    };
    // The wheel goes to the focus, here the quality box, whatever lies under
    // the pointer.
    HWND focus = hand.item(IDC_QUALITY_EDIT);
    SendMessageA(hand.dialog(), WM_NEXTDLGCTL, WPARAM(focus), TRUE);
    auto wheel = [&](HWND pane, int notches, const char* label) {
      for (int i = 0; i < abs(notches); i++) turnWheel(focus, pane, middle, notches > 0 ? 1 : -1);
      DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL) == label; }, 5000);
    };
    doubleClick(jpegPane);  // 100 % to Fit
    views.push_back(viewOf(hand, "zoom-2-fit"));
    wheel(jpegPane, 1, "Zoom: 25 %");  // Fit (22 %) to the next level up
    views.push_back(viewOf(hand, "zoom-3-wheel-25"));
    doubleClick(jpegPane);
    views.push_back(viewOf(hand, "zoom-4-doubleclick-fit"));
    doubleClick(sourcePane);
    views.push_back(viewOf(hand, "zoom-5-doubleclick-100"));
    wheel(sourcePane, 1, "Zoom: 200 %");
    views.push_back(viewOf(hand, "zoom-6-wheel-200"));
    wheel(jpegPane, 1, "Zoom: 400 %");
    views.push_back(viewOf(hand, "zoom-7-wheel-400"));
    wheel(sourcePane, -3, "Zoom: 50 %");
    views.push_back(viewOf(hand, "zoom-8-wheel-50"));
    wheel(jpegPane, 1, "Zoom: 100 %");
    views.push_back(viewOf(hand, "zoom-9-wheel-100"));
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
}

// A white square of 40 × 40 image pixels at the image's middle, on a dark
// ground: the pixels it covers across a pane's middle row and column tell
// that pane's level (40 × the level, as far as the pane reaches), whatever
// the other pane shows.
constexpr int32_t markSide = 40;

Document markedDocument(int32_t width, int32_t height) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
  for (int32_t y = 0; y < height; y++) {
    for (int32_t x = 0; x < width; x++) {
      const bool mark = abs(2 * x + 1 - width) < markSide && abs(2 * y + 1 - height) < markSide;
      uint8_t* p = document.pixel(x, y);
      p[0] = mark ? 255 : 40, p[1] = mark ? 255 : 40, p[2] = mark ? 255 : 110;
    }
  }
  return document;
}

bool bright(COLORREF c) {
  return c != faceColour && GetRValue(c) + GetGValue(c) + GetBValue(c) > 3 * 150;
}

// The bright pixels across the pane's middle row and down its middle column.
POINT markSpan(const ClientPixels& pane) {
  POINT span = {0, 0};
  for (int x = 0; x < pane.width; x++) span.x += bright(pane.at(x, pane.height / 2));
  for (int y = 0; y < pane.height; y++) span.y += bright(pane.at(pane.width / 2, y));
  return span;
}

POINT markSpanAt(double level, int paneWidth, int paneHeight) {
  const LONG side = LONG(lround(markSide * level));
  return {std::min<LONG>(side, paneWidth), std::min<LONG>(side, paneHeight)};
}

// Ctrl+0, Ctrl+1, Ctrl+Plus and Ctrl+Minus as the real dialog's loop takes
// them from the box with the focus. A key posted from the hand's thread
// carries no key state, so the state that a held Ctrl gives the dialog's
// thread is set on that thread as it takes a message of the test's own,
// posted just before the key (and cleared by another just after): posted
// messages are taken in order, so the key finds Ctrl down and nothing else
// does.
TEST_F(PaneZoom, CtrlKeysSetTheLevelOfBothPanes) {
  const int32_t width = 1600, height = 1200;
  const Document document = markedDocument(width, height);
  const UINT holdCtrl = RegisterWindowMessageA("Kestrel tests: hold Ctrl");
  TakenMessages taken;
  taken.onTaken = [&](const MSG& message) {
    if (message.message != holdCtrl) return;
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = message.wParam ? 0x80 : 0;
    SetKeyboardState(keys);
  };
  struct Step {
    WORD key;
    const char* label;
    double level;  // 0: Fit
  };
  const Step steps[] = {
      {'0', "Zoom: Fit", 0},
      {VK_OEM_PLUS, "Zoom: 25 %", 0.25},
      {VK_ADD, "Zoom: 50 %", 0.5},
      {'1', "Zoom: 100 %", 1},
      {VK_OEM_PLUS, "Zoom: 200 %", 2},
      {VK_OEM_PLUS, "Zoom: 400 %", 4},
      {VK_OEM_MINUS, "Zoom: 200 %", 2},
      {VK_SUBTRACT, "Zoom: 100 %", 1},
      {VK_NUMPAD0, "Zoom: Fit", 0},
  };
  struct Seen {
    std::string label;
    POINT source, jpeg;
    RECT sourceShown, jpegShown;
  };
  std::vector<Seen> seen;
  int paneWidth = 0, paneHeight = 0;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    HWND sourcePane = hand.paneOver(IDC_SOURCE_PANE), jpegPane = hand.paneOver(IDC_JPEG_PANE);
    RECT client;
    GetClientRect(sourcePane, &client);
    paneWidth = client.right, paneHeight = client.bottom;
    const double fit = std::min(double(paneWidth) / width, double(paneHeight) / height);
    ASSERT_TRUE(DialogHand::waitFor([&] { return runComplete(hand); }));
    HWND focus = hand.item(IDC_QUALITY_EDIT);
    SendMessageA(hand.dialog(), WM_NEXTDLGCTL, WPARAM(focus), TRUE);
    for (const Step& step : steps) {
      PostMessageA(hand.dialog(), holdCtrl, 1, 0);
      PostMessageA(focus, WM_KEYDOWN, step.key, 1);
      PostMessageA(focus, WM_KEYUP, step.key, 0xC0000001);
      PostMessageA(hand.dialog(), holdCtrl, 0, 0);
      const POINT expected = markSpanAt(step.level ? step.level : fit, paneWidth, paneHeight);
      Seen now;
      // Until both panes have painted the level (the tiles at 100 % and
      // above come in batches); a level never reached is reported below.
      DialogHand::waitFor(
          [&] {
            const ClientPixels source = grabClient(sourcePane), jpeg = grabClient(jpegPane);
            now = {hand.text(IDC_ZOOM_LEVEL), markSpan(source), markSpan(jpeg), shownRect(source),
                   shownRect(jpeg)};
            for (const POINT& span : {now.source, now.jpeg}) {
              if (abs(span.x - expected.x) > 2 || abs(span.y - expected.y) > 2) return false;
            }
            return now.label.compare(0, strlen(step.label), step.label) == 0;
          },
          5000);
      seen.push_back(now);
      holdForScreenshot((std::string("ctrl-keys-") + std::to_string(seen.size())).c_str());
    }
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  ASSERT_EQ(seen.size(), sizeof steps / sizeof steps[0]);
  const double fit = std::min(double(paneWidth) / width, double(paneHeight) / height);
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(testing::Message() << "step " << i + 1 << ", " << steps[i].label);
    EXPECT_EQ(seen[i].label.compare(0, strlen(steps[i].label), steps[i].label), 0) << seen[i].label;
    const POINT expected = markSpanAt(steps[i].level ? steps[i].level : fit, paneWidth, paneHeight);
    for (const POINT& span : {seen[i].source, seen[i].jpeg}) {
      EXPECT_NEAR(span.x, expected.x, 2);
      EXPECT_NEAR(span.y, expected.y, 2);
    }
    if (steps[i].level) continue;
    // Fit: the whole image, as wide as the pane, in both panes.
    const LONG fitHeight = (height * paneWidth + width / 2) / width;
    for (const RECT& shown : {seen[i].sourceShown, seen[i].jpegShown}) {
      EXPECT_EQ(shown.right - shown.left, paneWidth);
      EXPECT_NEAR(shown.bottom - shown.top, fitHeight, 1);
    }
  }
}

// The plain way: each tile of the image compressed on its own by plain
// libjpeg with the defaults' parameters, then decoded.
struct PlainTiles {
  PlainTiles(const Document& document, int32_t width, int32_t height)
      : width(width), height(height), decoded(size_t(width) * height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int32_t y = 0; y < height; y++) {
      memcpy(&rgb[size_t(y) * width * 3], document.pixel(0, y), size_t(width) * 3);
    }
    for (int32_t y0 = 0; y0 < height; y0 += 32) {
      for (int32_t x0 = 0; x0 < width; x0 += 32) {
        const uint32_t tw = std::min(32, width - x0), th = std::min(32, height - y0);
        const std::vector<uint8_t> stream =
            encodeJpeg({&rgb[(size_t(y0) * width + x0) * 3], tw, th, width * 3, 3},
                       {50, 10, false, false, false});
        DecodedJpeg tile;
        EXPECT_TRUE(decodeJpeg(stream.data(), stream.size(), &tile)) << tile.error;
        for (uint32_t y = 0; y < th; y++) {
          for (uint32_t x = 0; x < tw; x++) {
            const uint8_t* p = &tile.pixels[(size_t(y) * tw + x) * 3];
            decoded[size_t(y0 + y) * width + x0 + x] = RGB(p[0], p[1], p[2]);
          }
        }
      }
    }
  }
  int32_t width, height;
  std::vector<COLORREF> decoded;
};

// How many pixels of the pane differ from the plain tiles, the image's corner
// at (panX, panY) of the pane.
int differencesFromPlain(const ClientPixels& pane, const PlainTiles& plain, int panX, int panY) {
  int differences = 0;
  for (int y = 0; y < pane.height; y++) {
    for (int x = 0; x < pane.width; x++) {
      differences += pane.at(x, y) != plain.decoded[size_t(y - panY) * plain.width + (x - panX)];
    }
  }
  return differences;
}

TEST_F(PaneZoom, TilesShownAfterAPanArePlainLibjpegsOwn) {
  const int32_t width = 700, height = 500;
  const Document document = noiseDocument(width, height);
  const PlainTiles plain(document, width, height);
  int panX = 0, panY = 0;
  int before = -1, after = -1;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    HWND jpegPane = hand.paneOver(IDC_JPEG_PANE);
    RECT client;
    GetClientRect(jpegPane, &client);
    panX = (client.right - width) / 2, panY = (client.bottom - height) / 2;
    DialogHand::waitFor([&] {
      before = differencesFromPlain(grabClient(jpegPane), plain, panX, panY);
      return before == 0;
    });
    hand.drag(jpegPane, POINT{150, 150}, POINT{80, 105});
    panX -= 70, panY -= 45;
    DialogHand::waitFor([&] {
      after = differencesFromPlain(grabClient(jpegPane), plain, panX, panY);
      return after == 0;
    });
    holdForScreenshot("tiles-after-a-pan");
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_EQ(before, 0) << "pixels of the opening view unlike plain libjpeg's tiles";
  EXPECT_EQ(after, 0) << "pixels after the pan unlike plain libjpeg's tiles";
}

// A smooth ramp with a little noise: JPEG's loss on it stays within a few
// levels, which the difference view's gain keeps inside 0..255.
Document rampDocument(int32_t width, int32_t height) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
  uint32_t state = 99;
  for (int32_t y = 0; y < height; y++) {
    for (int32_t x = 0; x < width; x++) {
      uint8_t* p = document.pixel(x, y);
      for (int c = 0; c < 3; c++) {
        state = state * 1664525u + 1013904223u;
        p[c] = uint8_t(40 + (x + y * (c + 1)) % 160 + (state >> 29));
      }
    }
  }
  return document;
}

// "Show difference" turns the JPEG pane into 128 + 4 x (JPEG - original) per
// channel, clamped, with the JPEG taken from plain libjpeg's tiles; unticked,
// the JPEG is back.
TEST_F(PaneZoom, DifferenceViewShowsTheAmplifiedLossOfThePlainTiles) {
  const int32_t width = 200, height = 160;
  const Document document = rampDocument(width, height);
  const PlainTiles plain(document, width, height);
  auto expected = [&](int32_t x, int32_t y) {
    const COLORREF jpeg = plain.decoded[size_t(y) * width + x];
    const uint8_t* original = document.pixel(x, y);
    const int channels[3] = {GetRValue(jpeg), GetGValue(jpeg), GetBValue(jpeg)};
    int out[3];
    for (int c = 0; c < 3; c++)
      out[c] = std::min(255, std::max(0, 128 + 4 * (channels[c] - original[c])));
    return RGB(out[0], out[1], out[2]);
  };
  int jpegBefore = -1, wrong = -1, jpegAfter = -1, notGray = 0;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    HWND jpegPane = hand.paneOver(IDC_JPEG_PANE);
    RECT client;
    GetClientRect(jpegPane, &client);
    const int panX = (client.right - width) / 2, panY = (client.bottom - height) / 2;
    auto count = [&](const std::function<COLORREF(int32_t, int32_t)>& want) {
      const ClientPixels pixels = grabClient(jpegPane);
      int differences = 0;
      for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++)
          differences += pixels.at(x + panX, y + panY) != want(x, y);
      }
      return differences;
    };
    auto plainAt = [&](int32_t x, int32_t y) { return plain.decoded[size_t(y) * width + x]; };
    DialogHand::waitFor([&] { return (jpegBefore = count(plainAt)) == 0; });
    hand.click(IDC_SHOW_DIFFERENCE);
    DialogHand::waitFor([&] { return (wrong = count(expected)) == 0; });
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) notGray += expected(x, y) != RGB(128, 128, 128);
    // The picture waits for the rest of the dialog too.
    DialogHand::waitFor([&] {
      bool painted = !GetUpdateRect(hand.dialog(), nullptr, FALSE);
      for (HWND child = GetWindow(hand.dialog(), GW_CHILD); child;
           child = GetWindow(child, GW_HWNDNEXT))
        painted = painted && !GetUpdateRect(child, nullptr, FALSE);
      return painted;
    });
    holdForScreenshot("difference-view");
    hand.click(IDC_SHOW_DIFFERENCE);
    DialogHand::waitFor([&] { return (jpegAfter = count(plainAt)) == 0; });
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  EXPECT_EQ(jpegBefore, 0);
  EXPECT_EQ(wrong, 0) << "pixels of the difference view unlike the formula";
  EXPECT_GT(notGray, width * height / 2) << "a loss too small to tell the views apart";
  EXPECT_EQ(jpegAfter, 0);
}

// What a number box holds and where its selection lies. Steps that are not
// about the selection do not look at it (`any`): another test's window
// activated on the shared display hands the focus back to the box, and the
// dialog then selects its text, as it should.
constexpr DWORD any = DWORD(-1);

struct EditState {
  std::string text;
  DWORD start, end;
  bool operator==(const EditState& other) const {
    const bool selectionMatters = start != any && other.start != any;
    return text == other.text && (!selectionMatters || (start == other.start && end == other.end));
  }
};

EditState editState(const DialogHand& hand, int id) {
  DWORD start = 0, end = 0;
  SendMessageA(hand.item(id), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return {hand.text(id), start, end};
}

std::ostream& operator<<(std::ostream& out, const EditState& state) {
  return out << '"' << state.text << "\" selected " << state.start << ".." << state.end;
}

TEST_F(PaneZoom, NumberBoxesTakeTheKeysAUserTypes) {
  const Document document = quadrantDocument(64, 48);
  struct Step {
    const char* name;
    std::function<void(DialogHand&)> act;
    int id;
    EditState expected;
  };
  // Keys as the dialog's loop hands them to the box with the focus: the key's
  // down and up, and between them the character TranslateMessage makes of it
  // (Ctrl+A makes character 1). Sent, so that each is handled before the
  // next.
  auto keys = [](int id, std::initializer_list<WORD> list, char character = 0) {
    return [id, pressed = std::vector<WORD>(list), character](DialogHand& hand) {
      for (WORD key : pressed) {
        SendMessageA(hand.item(id), WM_KEYDOWN, key, 1);
        if (character) SendMessageA(hand.item(id), WM_CHAR, WPARAM(uint8_t(character)), 1);
        SendMessageA(hand.item(id), WM_KEYUP, key, 0xC0000001);
      }
    };
  };
  // What the dialog's loop does with Tab: the focus from `from` to the next
  // control, the box's selection cleared first so that only the focus can
  // select it.
  auto tabs = [](int from, int count, int to) {
    return [from, count, to](DialogHand& hand) {
      SendMessageA(hand.item(to), EM_SETSEL, 0, 0);
      SendMessageA(hand.dialog(), WM_NEXTDLGCTL, WPARAM(hand.item(from)), TRUE);
      for (int i = 0; i < count; i++) SendMessageA(hand.dialog(), WM_NEXTDLGCTL, 0, FALSE);
    };
  };
  // The caret placed first, then the keys.
  auto caretThen = [](int id, DWORD caret, std::function<void(DialogHand&)> then) {
    return [id, caret, then](DialogHand& hand) {
      SendMessageA(hand.item(id), EM_SETSEL, caret, caret);
      then(hand);
    };
  };
  auto typed = [](int id, const char* text) {
    return [id, text](DialogHand& hand) {
      for (const char* c = text; *c; c++) SendMessageA(hand.item(id), WM_CHAR, WPARAM(*c), 1);
    };
  };
  const Step steps[] = {
      {"Tab into Quality selects it",
       [](DialogHand& hand) {
         // The real key, through the dialog's own loop.
         SendMessageA(hand.dialog(), WM_NEXTDLGCTL, WPARAM(hand.item(IDC_SHOW_DIFFERENCE)), TRUE);
         PostMessageA(hand.item(IDC_SHOW_DIFFERENCE), WM_KEYDOWN, VK_TAB, 1);
       },
       IDC_QUALITY_EDIT,
       {"50", 0, 2}},
      {"typing replaces it", typed(IDC_QUALITY_EDIT, "7"), IDC_QUALITY_EDIT, {"7", any, any}},
      {"Ctrl+A selects all",
       caretThen(IDC_QUALITY_EDIT, 1, keys(IDC_QUALITY_EDIT, {'A'}, 1)),
       IDC_QUALITY_EDIT,
       {"7", 0, 1}},
      {"and typing replaces it", typed(IDC_QUALITY_EDIT, "85"), IDC_QUALITY_EDIT, {"85", any, any}},
      {"Up adds 1", keys(IDC_QUALITY_EDIT, {VK_UP}), IDC_QUALITY_EDIT, {"86", any, any}},
      {"Page Up adds 10, up to 100",
       keys(IDC_QUALITY_EDIT, {VK_PRIOR, VK_PRIOR}),
       IDC_QUALITY_EDIT,
       {"100", any, any}},
      {"Down takes 1", keys(IDC_QUALITY_EDIT, {VK_DOWN}), IDC_QUALITY_EDIT, {"99", any, any}},
      {"Page Down takes 10", keys(IDC_QUALITY_EDIT, {VK_NEXT}), IDC_QUALITY_EDIT, {"89", any, any}},
      {"a clamped value is rewritten with the caret at the end",
       caretThen(IDC_QUALITY_EDIT, 2, typed(IDC_QUALITY_EDIT, "7")),
       IDC_QUALITY_EDIT,
       {"100", 3, 3}},
      {"where Backspace goes on",
       keys(IDC_QUALITY_EDIT, {VK_BACK}, '\b'),
       IDC_QUALITY_EDIT,
       {"10", any, any}},
      {"Tab into Smoothing selects it",
       tabs(IDC_QUALITY_EDIT, 1, IDC_SMOOTHING_EDIT),
       IDC_SMOOTHING_EDIT,
       {"10", 0, 2}},
      {"Page Down stops at 0",
       keys(IDC_SMOOTHING_EDIT, {VK_NEXT, VK_NEXT, VK_UP}),
       IDC_SMOOTHING_EDIT,
       {"1", any, any}},
      // Presets, "Add Preset", then the Target box ("Delete Preset" is off).
      {"Tab into Target selects it",
       tabs(IDC_SMOOTHING_EDIT, 3, IDC_TARGET_EDIT),
       IDC_TARGET_EDIT,
       {"15", 0, 2}},
      {"typing replaces it", typed(IDC_TARGET_EDIT, "9"), IDC_TARGET_EDIT, {"9", any, any}},
      {"Ctrl+A there too",
       caretThen(IDC_TARGET_EDIT, 1, keys(IDC_TARGET_EDIT, {'A'}, 1)),
       IDC_TARGET_EDIT,
       {"9", 0, 1}},
      {"and typing replaces it", typed(IDC_TARGET_EDIT, "250"), IDC_TARGET_EDIT, {"250", any, any}},
  };
  std::vector<EditState> seen;
  std::string quality, smoothing;
  const OSErr result = showDialog(document, [&](DialogHand& hand) {
    ASSERT_TRUE(DialogHand::waitFor([&] { return runComplete(hand); }));
    for (const Step& step : steps) {
      step.act(hand);
      DialogHand::waitFor([&] { return editState(hand, step.id) == step.expected; }, 3000);
      seen.push_back(editState(hand, step.id));
    }
    quality = hand.text(IDC_QUALITY_EDIT);
    smoothing = hand.text(IDC_SMOOTHING_EDIT);
    hand.click(IDOK);
  });
  EXPECT_EQ(result, noErr);
  ASSERT_EQ(seen.size(), sizeof steps / sizeof steps[0]);
  for (size_t i = 0; i < seen.size(); i++) EXPECT_EQ(seen[i], steps[i].expected) << steps[i].name;
  StoredOptions options = {};
  ASSERT_TRUE(storedOptionsOf(session.revertInfoBytes(), &options));
  EXPECT_EQ(options.quality, 10);
  EXPECT_EQ(options.smoothing, 1);
}

}  // namespace
