// The preview panes on a real dialog: where the image lies, dragging it with
// the pane window's own mouse messages, joint panning of the two panes read back
// from the screen, the blank pane, and images whose bitmap cannot be had.
#include <gtest/gtest.h>
#include <stdint.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dialog/PreviewPane.h"
#include "helpers/TestDialog.h"
#include "helpers/Thrown.h"
#include "resources/ResourceIds.h"

namespace {

constexpr COLORREF blank = RGB(192, 192, 192);

// RGB rows in which every pixel tells its position.
struct PatternImage {
  PatternImage(uint32_t width, uint32_t height)
      : width(width), height(height), rowBytes(int32_t(width * 3 + 5)), pixels(rowBytes * height) {
    for (uint32_t y = 0; y < height; y++) {
      for (uint32_t x = 0; x < width; x++) {
        const COLORREF c = colourAt(x, y);
        uint8_t* p = &pixels[y * rowBytes + x * 3];
        p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
      }
    }
  }
  static COLORREF colourAt(uint32_t x, uint32_t y) { return RGB(x % 256, y % 256, 100 + x / 256); }

  uint32_t width, height;
  int32_t rowBytes;
  std::vector<uint8_t> pixels;
};

class PreviewPaneTest : public testing::Test {
 protected:
  // Placeholders of 202 pixels: a client area of 200 inside the border.
  std::unique_ptr<PreviewPane> makePane(const PatternImage& image, int left, bool visible = true) {
    HWND placeholder = dialog.addPlaceholder(left, 10, 202, 202);
    return std::make_unique<PreviewPane>(dialog.get(), placeholder, kestrelInstance(),
                                         image.pixels.data(), image.width, image.height,
                                         image.rowBytes, visible);
  }

  static void send(const PreviewPane& pane, UINT message, int x, int y) {
    SendMessageA(pane.window(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                 pointParam(x, y));
  }

  // The image pixel that the pane shows at client position (x, y).
  static COLORREF shownAt(const PreviewPane& pane, int x, int y) {
    return pixelOf(pane.window(), x, y);
  }
  static COLORREF expectedAt(int x, int y) {
    return PatternImage::colourAt(x - previewPanX(), y - previewPanY());
  }

  TestDialog dialog{0, 0, 460, 230};
};

TEST_F(PreviewPaneTest, PlacesTheImageCentredOrAtTheCorner) {
  struct Case {
    uint32_t width, height;
    int32_t panX, panY;
    bool drags;  // a press captures the mouse and shows the closed hand
  };
  const Case cases[] = {{100, 60, 50, 70, false}, {101, 61, 49, 69, false}, {200, 200, 0, 0, false},
                        {500, 500, 0, 0, true},   {500, 50, 0, 75, true},   {50, 500, 75, 0, true}};
  const HCURSOR openHand = LoadCursorA(kestrelInstance(), MAKEINTRESOURCEA(IDC_OPEN_HAND));
  const HCURSOR closedHand = LoadCursorA(kestrelInstance(), MAKEINTRESOURCEA(IDC_CLOSED_HAND));
  ASSERT_TRUE(openHand && closedHand && openHand != closedHand);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    PatternImage image(c.width, c.height);
    auto pane = makePane(image, 10);
    RECT client;
    GetClientRect(pane->window(), &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(previewPanX(), c.panX);
    EXPECT_EQ(previewPanY(), c.panY);
    EXPECT_EQ(shownAt(*pane, c.panX, c.panY), PatternImage::colourAt(0, 0));
    // The image's last pixel that shows, at its bottom right or the client's.
    const int lastX = std::min(199, c.panX + int(c.width) - 1);
    const int lastY = std::min(199, c.panY + int(c.height) - 1);
    EXPECT_EQ(shownAt(*pane, lastX, lastY), expectedAt(lastX, lastY));
    send(*pane, WM_LBUTTONDOWN, 100, 100);
    EXPECT_EQ(GetCapture() == pane->window(), c.drags);
    EXPECT_EQ(GetCursor(), c.drags ? closedHand : openHand);
    send(*pane, WM_LBUTTONUP, 100, 100);
    EXPECT_NE(GetCapture(), pane->window());
    EXPECT_EQ(GetCursor(), openHand);
  }
}

TEST_F(PreviewPaneTest, DragPansWithinTheImage) {
  struct Move {
    int x, y;
    int32_t panX, panY;  // after the move
  };
  struct Case {
    const char* name;
    uint32_t width, height;
    UINT press;
    std::vector<Move> moves;  // the last one is the release
  };
  const Case cases[] = {
      {"right at the start stays at 0", 500, 500, WM_LBUTTONDOWN, {{150, 100, 0, 0}}},
      {"far left stops at -300",
       500,
       500,
       WM_LBUTTONDOWN,
       {{150, 100, 0, 0}, {-250, 100, -300, 0}, {-240, 100, -290, 0}}},
      {"up and left", 500, 500, WM_LBUTTONDOWN, {{70, 40, -30, -60}, {60, 30, -40, -70}}},
      {"wide and short pans sideways only",
       500,
       50,
       WM_LBUTTONDOWN,
       {{60, 160, -40, 75}, {40, -300, -60, 75}}},
      {"a double click presses", 500, 500, WM_LBUTTONDBLCLK, {{20, 100, -80, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatternImage image(c.width, c.height);
    auto pane = makePane(image, 10);
    setLinkedSourcePane(pane.get());
    send(*pane, c.press, 100, 100);
    for (size_t i = 0; i < c.moves.size(); i++) {
      const Move& move = c.moves[i];
      const bool last = i + 1 == c.moves.size();
      send(*pane, last ? WM_LBUTTONUP : WM_MOUSEMOVE, move.x, move.y);
      EXPECT_EQ(previewPanX(), move.panX) << "move " << i;
      EXPECT_EQ(previewPanY(), move.panY) << "move " << i;
      for (POINT p : {POINT{0, 0}, POINT{199, 199}, POINT{0, 199}}) {
        if (p.y >= previewPanY() && p.y < previewPanY() + int(c.height)) {
          EXPECT_EQ(shownAt(*pane, p.x, p.y), expectedAt(p.x, p.y)) << "move " << i;
        }
      }
    }
    EXPECT_NE(GetCapture(), pane->window());
    send(*pane, WM_MOUSEMOVE, 0, 0);  // released: moves no longer pan
    EXPECT_EQ(previewPanX(), c.moves.back().panX);
  }
}

TEST_F(PreviewPaneTest, LinkedPanesPanTogether) {
  PatternImage image(600, 400);
  auto source = makePane(image, 10);
  auto jpeg = makePane(image, 240);
  setLinkedSourcePane(source.get());
  setLinkedJpegPane(jpeg.get());
  struct Drag {
    PreviewPane* pane;
    int dx, dy;
    int32_t panX, panY;
  };
  const Drag drags[] = {{jpeg.get(), -120, -30, -120, -30}, {source.get(), 20, -500, -100, -200}};
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.pane == jpeg.get() ? "dragging the JPEG pane" : "dragging the source pane");
    send(*d.pane, WM_LBUTTONDOWN, 100, 100);
    send(*d.pane, WM_MOUSEMOVE, 100 + d.dx, 100 + d.dy);
    send(*d.pane, WM_LBUTTONUP, 100 + d.dx, 100 + d.dy);
    EXPECT_EQ(previewPanX(), d.panX);
    EXPECT_EQ(previewPanY(), d.panY);
    for (const PreviewPane* pane : {source.get(), jpeg.get()}) {
      EXPECT_EQ(shownAt(*pane, 0, 0), PatternImage::colourAt(-d.panX, -d.panY));
      EXPECT_EQ(shownAt(*pane, 199, 199), PatternImage::colourAt(199 - d.panX, 199 - d.panY));
    }
  }
}

TEST_F(PreviewPaneTest, SwitchedOffPaneTurnsGrayAtOnce) {
  PatternImage image(300, 300);
  auto pane = makePane(image, 10);
  pane->setVisible(false);
  EXPECT_FALSE(pane->visible());
  for (POINT p : {POINT{0, 0}, POINT{199, 0}, POINT{0, 199}, POINT{199, 199}, POINT{90, 120}}) {
    EXPECT_EQ(shownAt(*pane, p.x, p.y), blank) << p.x << "," << p.y;
  }
  // A tile finished meanwhile is kept in the bitmap and shows once it is on.
  OffscreenBitmap& bitmap = pane->bitmap();
  for (int y = 32; y < 64; y++) {
    for (int x = 64; x < 96; x++) {
      uint8_t* p = bitmap.bits() + (y * bitmap.width() + x) * 4;
      p[0] = 1, p[1] = 2, p[2] = 3;
    }
  }
  pane->drawTile(64, 32, 32, 32);
  EXPECT_EQ(shownAt(*pane, 70, 40), blank);
  pane->setVisible(true);
  EXPECT_EQ(shownAt(*pane, 70, 40), RGB(3, 2, 1));
  EXPECT_EQ(shownAt(*pane, 10, 10), PatternImage::colourAt(10, 10));
  // A visible pane copies the tile straight to the screen at the pan offset.
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 32; x++) {
      uint8_t* p = bitmap.bits() + (y * bitmap.width() + x) * 4;
      p[0] = 200, p[1] = 0, p[2] = 0;
    }
  }
  pane->drawTile(0, 0, 32, 32);
  EXPECT_EQ(shownAt(*pane, 5, 5), RGB(0, 0, 200));
  EXPECT_EQ(shownAt(*pane, 32, 5), PatternImage::colourAt(32, 5));
}

TEST_F(PreviewPaneTest, ImagesWhoseBitmapCannotBeHadThrowNoMemory) {
  struct Case {
    uint32_t width, height;
  };
  const uint8_t pixel[3] = {};
  for (const Case& c :
       {Case{0xFFFFFFFFu, 1}, Case{1, 0xFFFFFFF9u}, Case{40000, 40000}, Case{23170, 23170}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    HWND placeholder = dialog.addPlaceholder(10, 10, 202, 202);
    EXPECT_EQ(codeThrownBy([&] {
                PreviewPane(dialog.get(), placeholder, kestrelInstance(), pixel, c.width, c.height,
                            0, true);
              }),
              errNoMemory);
    // The pane's window went with it: only the placeholders are left.
    for (HWND child = GetWindow(dialog.get(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
      char className[16] = {};
      GetClassNameA(child, className, sizeof className);
      EXPECT_STRCASEEQ(className, "Static");
    }
  }
}

}  // namespace
