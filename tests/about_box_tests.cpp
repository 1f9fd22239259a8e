// The About box of the real Kestrel4.dll, opened through its About selector
// and driven from inside its modal loop: what closes it and what does not,
// its size and picture, and the credits' scrolling as the screen shows it.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "about/CreditsScroller.h"
#include "about/CreditsText.h"
#include "api/Owners.h"
#include "dialog/BitmapPicture.h"
#include "helpers/AboutBoxDriver.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/TestDialog.h"
#include "host/AlertWatcher.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "resources/ResourceIds.h"

namespace {

constexpr int clientWidth = 472;
constexpr int clientHeight = 318;
constexpr RECT panel = {230, 182, 450, 282};
constexpr int lastOffset = 450;
constexpr UINT tickTimer = 66;

// A window's client area as 0xRRGGBB values, row by row, read back from the
// window's own device context.
std::vector<uint32_t> clientPixels(HWND window) {
  std::vector<uint32_t> pixels;
  WindowDC dc(window);
  MemoryDC memory(dc.get());
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof info.bmiHeader, clientWidth, -clientHeight, 1, 32, BI_RGB};
  void* bits = nullptr;
  GdiObject<HBITMAP> copy(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dc || !memory || !copy) {
    ADD_FAILURE() << "cannot read the window back";
    return pixels;
  }
  {
    SelectedObject selected(memory.get(), copy.get());
    BitBlt(memory.get(), 0, 0, clientWidth, clientHeight, dc.get(), 0, 0, SRCCOPY);
    GdiFlush();
  }
  const auto* first = static_cast<const uint32_t*>(bits);
  for (int n = 0; n < clientWidth * clientHeight; ++n) pixels.push_back(first[n] & 0xFFFFFF);
  return pixels;
}

uint64_t rowHash(const uint32_t* row, int width) {
  uint64_t hash = 1469598103934665603ull;
  for (int x = 0; x < width; ++x) hash = (hash ^ (row[x] & 0xFFFFFF)) * 1099511628211ull;
  return hash;
}

// Finds which rows of the rendered credits the panel on the screen shows.
class CreditsOnScreen {
 public:
  // The credits as the module renders them, drawn by this program's copy of
  // the scroller into a bitmap of its own.
  explicit CreditsOnScreen(HWND box)
      : reference_(box, panel.left, panel.top, panel.right - panel.left, 550, creditsText,
                   panel.bottom - panel.top, 192, 192, 192) {
    const auto* bits = reinterpret_cast<const uint32_t*>(reference_.bitmap().bits());
    for (int y = 0; y < reference_.bitmap().height(); ++y)
      referenceRows_.push_back(rowHash(bits + y * width(), width()));
  }

  // The first credits row the panel shows; -1 when it matches no offset, -2
  // when it matches more than one.
  int32_t shownOffset(HWND box) const {
    const std::vector<uint32_t> pixels = clientPixels(box);
    if (pixels.empty()) return -1;
    const int rows = panel.bottom - panel.top;
    std::vector<uint64_t> shown;
    for (int y = 0; y < rows; ++y)
      shown.push_back(rowHash(&pixels[(panel.top + y) * clientWidth + panel.left], width()));
    int32_t found = -1;
    for (int offset = 0; offset + rows <= int(referenceRows_.size()); ++offset) {
      if (!std::equal(shown.begin(), shown.end(), referenceRows_.begin() + offset)) continue;
      if (found >= 0) return -2;
      found = offset;
    }
    return found;
  }

 private:
  int width() const { return reference_.bitmap().width(); }

  CreditsScroller reference_;
  std::vector<uint64_t> referenceRows_;
};

// Where the credits stand after `ticks` ticks of timer 66: ticks 1 to 41 only
// wait, then every tick of an even phase (the tick count modulo 7) moves one
// row, up to the last full view.
int32_t offsetAfterTicks(int ticks) {
  int32_t moves = 0;
  for (int tick = 42; tick <= ticks; ++tick)
    if (tick % 7 % 2 == 0) ++moves;
  return std::min(moves, lastOffset);
}

class AboutBox : public ::testing::Test {
 public:
  // Calls the About selector with the driver running; answers the result word.
  OSErr showAbout() {
    HostSession session(kestrelModule(), window.handle());
    return session.call(formatSelectorAbout);
  }

 protected:
  HostWindow window;
  AlertWatcher alerts;
};

// A resource of the module as it is stored; null when it is missing.
const uint8_t* resourceBytes(int id, const char* type, DWORD* size) {
  HRSRC found = FindResourceA(kestrelInstance(), MAKEINTRESOURCEA(id), type);
  if (!found) return nullptr;
  *size = SizeofResource(kestrelInstance(), found);
  return static_cast<const uint8_t*>(LockResource(LoadResource(kestrelInstance(), found)));
}

TEST_F(AboutBox, TemplateHasNoControlsOrTitleAndThePictureHas58Colours) {
  DWORD size = 0;
  const uint8_t* dialog = resourceBytes(IDD_ABOUT, RT_DIALOG, &size);
  ASSERT_NE(dialog, nullptr);
  ASSERT_GE(size, sizeof(DLGTEMPLATE) + 6);
  DLGTEMPLATE layout;
  memcpy(&layout, dialog, sizeof layout);
  EXPECT_EQ(layout.style, DWORD(WS_POPUP | DS_MODALFRAME | DS_CENTER | DS_SETFONT));
  EXPECT_EQ(layout.cdit, 0);
  EXPECT_EQ(layout.cx, 472);
  EXPECT_EQ(layout.cy, 318);
  // No menu, the dialog class, an empty title, then 8 point "MS Sans Serif".
  std::vector<uint16_t> words((size - sizeof layout) / 2);
  memcpy(words.data(), dialog + sizeof layout, words.size() * 2);
  ASSERT_GE(words.size(), 4u + 13u);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], 0);
  EXPECT_EQ(words[2], 0);
  EXPECT_EQ(words[3], 8);
  EXPECT_EQ(std::string(words.begin() + 4, words.begin() + 17), "MS Sans Serif");

  const uint8_t* picture = resourceBytes(IDB_ABOUT, RT_BITMAP, &size);
  ASSERT_NE(picture, nullptr);
  ASSERT_GE(size, sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header;
  memcpy(&header, picture, sizeof header);
  EXPECT_EQ(header.biWidth, 472);
  EXPECT_EQ(header.biHeight, 319);
  EXPECT_EQ(header.biBitCount, 8);
  EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(header.biClrUsed, 58u);
  EXPECT_EQ(size, sizeof header + 58 * 4 + 472 * 319);
}

TEST_F(AboutBox, ClosesOnAClickTheSpaceBarOrEnter) {
  struct Case {
    const char* input;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  const Case cases[] = {
      {"left click", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 20)},
      {"space bar", WM_KEYDOWN, VK_SPACE, 0},
      // The dialog manager turns the key into IDOK with no control.
      {"Enter key", WM_KEYDOWN, VK_RETURN, 0},
      {"Enter's command", WM_COMMAND, IDOK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    int32_t offsetWhenClosed = -1;
    AboutBoxDriver driver({[&](HWND box) {
      offsetWhenClosed = CreditsOnScreen(box).shownOffset(box);
      PostMessageA(box, c.message, c.wParam, c.lParam);
    }});
    EXPECT_EQ(showAbout(), noErr);
    EXPECT_TRUE(driver.ranAllSteps());
    EXPECT_FALSE(driver.leftOpen());
    EXPECT_FALSE(IsWindow(driver.box()));
    // Closed well within the first 4.1 seconds: nothing had moved.
    EXPECT_EQ(offsetWhenClosed, 0);
  }
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(AboutBox, EscapeAndOtherInputLeaveItOpen) {
  bool openAfterInput = false;
  AboutBoxDriver driver({
      [&](HWND box) {
        PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(box, WM_KEYDOWN, 'A', 0);
        PostMessageA(box, WM_KEYDOWN, VK_TAB, 0);
        PostMessageA(box, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
        // IDOK from a control, or with a notification, is not the Enter key.
        PostMessageA(box, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(box));
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, 1), 0);
        PostMessageA(box, WM_CLOSE, 0, 0);
      },
      [&](HWND box) {
        openAfterInput = IsWindow(box) && IsWindowVisible(box);
        postClick(box);
      },
  });
  EXPECT_EQ(showAbout(), noErr);
  EXPECT_TRUE(driver.ranAllSteps());
  EXPECT_TRUE(openAfterInput);
  EXPECT_FALSE(driver.leftOpen());
  EXPECT_EQ(alerts.count(), 0u);
}

// The picture of bitmap 107 as the module would draw it, for comparison.
std::vector<uint32_t> aboutPicturePixels(HWND window) {
  BitmapPicture picture(window, 1, 1, kestrelInstance(), IDB_ABOUT);
  const auto* bits = reinterpret_cast<const uint32_t*>(picture.bitmap().bits());
  std::vector<uint32_t> pixels;
  for (int n = 0; n < picture.width() * picture.height(); ++n) pixels.push_back(bits[n] & 0xFFFFFF);
  return pixels;
}

// How many client pixels outside the panel differ from the picture drawn at (1, 1).
int pictureMismatches(const std::vector<uint32_t>& screen, const std::vector<uint32_t>& picture) {
  const int pictureWidth = clientWidth;  // the picture is 472 x 319
  int mismatches = 0;
  for (int y = 1; y < clientHeight; ++y) {
    for (int x = 1; x < clientWidth; ++x) {
      if (PtInRect(&panel, POINT{x, y})) continue;
      if (screen[y * clientWidth + x] != picture[(y - 1) * pictureWidth + (x - 1)]) ++mismatches;
    }
  }
  return mismatches;
}

TEST_F(AboutBox, ShowsThePictureAtOneOneOnAClientAreaOf472By318) {
  RECT client = {};
  int drawnMismatches = -1, repaintedMismatches = -1;
  int32_t offsetAfterRepaint = -1;
  AboutBoxDriver driver({[&](HWND box) {
    GetClientRect(box, &client);
    const std::vector<uint32_t> picture = aboutPicturePixels(box);
    ASSERT_EQ(picture.size(), size_t(472 * 319));
    drawnMismatches = pictureMismatches(clientPixels(box), picture);
    // A full repaint, background erase included, shows it all again.
    InvalidateRect(box, nullptr, TRUE);
    UpdateWindow(box);
    repaintedMismatches = pictureMismatches(clientPixels(box), picture);
    offsetAfterRepaint = CreditsOnScreen(box).shownOffset(box);
    postClick(box);
  }});
  EXPECT_EQ(showAbout(), noErr);
  EXPECT_TRUE(driver.ranAllSteps());
  EXPECT_FALSE(driver.leftOpen());
  EXPECT_EQ(client.right - client.left, clientWidth);
  EXPECT_EQ(client.bottom - client.top, clientHeight);
  EXPECT_EQ(drawnMismatches, 0);
  EXPECT_EQ(repaintedMismatches, 0);
  EXPECT_EQ(offsetAfterRepaint, 0);
}

TEST_F(AboutBox, CreditsWaitFortyOneTicksThenScrollToTheEndAndStay) {
  std::vector<std::string> wrong;
  int32_t at41 = -1, at42 = -1, at827 = -1, at828 = -1, atEnd = -1;
  AboutBoxDriver driver({[&](HWND box) {
    // The test gives every tick itself.
    KillTimer(box, tickTimer);
    const CreditsOnScreen credits(box);
    for (int tick = 1; tick <= 1000; ++tick) {
      SendMessageA(box, WM_TIMER, tickTimer, 0);
      // Ticks of other timers change nothing.
      SendMessageA(box, WM_TIMER, tickTimer + 1, 0);
      const int32_t shown = credits.shownOffset(box);
      if (shown != offsetAfterTicks(tick) && wrong.size() < 10)
        wrong.push_back("tick " + std::to_string(tick) + ": row " + std::to_string(shown));
      if (tick == 41) at41 = shown;
      if (tick == 42) at42 = shown;
      if (tick == 827) at827 = shown;
      if (tick == 828) at828 = shown;
    }
    atEnd = credits.shownOffset(box);
    postClick(box);
  }});
  EXPECT_EQ(showAbout(), noErr);
  EXPECT_TRUE(driver.ranAllSteps());
  EXPECT_FALSE(driver.leftOpen());
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(at41, 0);
  EXPECT_EQ(at42, 1);
  EXPECT_EQ(at827, 449);
  EXPECT_EQ(at828, 450);
  EXPECT_EQ(atEnd, lastOffset);
}

TEST_F(AboutBox, ItsOwnTimerHoldsTheCreditsForFourSecondsThenMovesThem) {
  DWORD start = 0, firstMove = 0;
  int32_t firstMovedTo = -1;
  bool gotLost = false;
  // Polls the screen until the credits move, for 20 seconds at most.
  std::vector<AboutBoxDriver::Step> steps;
  std::unique_ptr<CreditsOnScreen> credits;
  steps.push_back([&](HWND box) {
    credits.reset(new CreditsOnScreen(box));
    start = GetTickCount();
  });
  for (int poll = 0; poll < 400; ++poll) {
    steps.push_back([&](HWND box) {
      if (firstMove || !credits) return;
      const int32_t shown = credits->shownOffset(box);
      if (shown < 0) gotLost = true;
      if (shown > 0) {
        firstMove = GetTickCount();
        firstMovedTo = shown;
        postClick(box);  // the steps left do nothing
      }
    });
  }
  steps.push_back([&](HWND box) { postClick(box); });
  AboutBoxDriver driver(steps, 50);
  EXPECT_EQ(showAbout(), noErr);
  EXPECT_FALSE(gotLost);
  ASSERT_NE(firstMove, 0u) << "the credits never moved";
  // The first move is due 4.2 s after the box opened; the polls started a
  // little after that.
  EXPECT_GE(firstMove - start, 3900u);
  EXPECT_EQ(firstMovedTo, 1);
}

}  // namespace
