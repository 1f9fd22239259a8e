// The preview panes on a real dialog window: the one viewport's levels, steps
// and anchors; panes that open centred and pan together; the reduced levels
// against a full decode reduced independently; the last picture kept until a
// file arrives; the blank pane; and what the panes hold, which is no longer a
// whole-image bitmap.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dialog/PaneViewport.h"
#include "dialog/PreviewPanes.h"
#include "engine/job/CompressionJob.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/TestDialog.h"
#include "helpers/TestImage.h"
#include "helpers/WindowPixels.h"
#include "resources/ResourceIds.h"

namespace {

constexpr COLORREF blank = RGB(192, 192, 192);

TEST(PaneViewport, LevelsPlaceTheImageCentredOrWithinItsEdges) {
  struct Case {
    ZoomLevel level;
    uint32_t shownWidth, shownHeight;
    int32_t panX, panY;
    bool pans;
  };
  // A 500 × 300 image in a 200 × 200 pane.
  const Case cases[] = {
      {ZoomLevel::fit, 200, 120, 0, 40, false},
      {ZoomLevel::quarter, 125, 75, 37, 62, false},
      {ZoomLevel::half, 250, 150, -25, 25, true},
      {ZoomLevel::actual, 500, 300, -150, -50, true},
      {ZoomLevel::twice, 1000, 600, -400, -200, true},
      {ZoomLevel::fourTimes, 2000, 1200, -900, -500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(storedZoomPercent(c.level));
    const PaneViewport viewport(500, 300, 200, 200, c.level);
    EXPECT_EQ(viewport.shownWidth(), c.shownWidth);
    EXPECT_EQ(viewport.shownHeight(), c.shownHeight);
    EXPECT_EQ(viewport.panX(), c.panX);
    EXPECT_EQ(viewport.panY(), c.panY);
    EXPECT_EQ(viewport.pans(), c.pans);
    EXPECT_EQ(viewport.reduced(), c.level < ZoomLevel::actual);
    EXPECT_EQ(zoomLevelFromStored(storedZoomPercent(c.level)), c.level);
  }
  // An image that fits is never enlarged by Fit.
  const PaneViewport small(120, 80, 200, 200, ZoomLevel::fit);
  EXPECT_EQ(small.shownWidth(), 120u);
  EXPECT_FALSE(small.reduced());
  for (int32_t stored : {-1, 1, 99, 101, 800})
    EXPECT_EQ(zoomLevelFromStored(stored), ZoomLevel::actual);
}

TEST(PaneViewport, StepsFollowTheScaleAndKeepThePointUnderTheAnchor) {
  // Fit of 500 × 300 in 200 × 200 is 40 %: between 25 % and 50 %.
  PaneViewport viewport(500, 300, 200, 200, ZoomLevel::fit);
  EXPECT_TRUE(viewport.stepIn(100, 100));
  EXPECT_EQ(viewport.level(), ZoomLevel::half);
  EXPECT_TRUE(viewport.stepOut(100, 100));
  EXPECT_EQ(viewport.level(), ZoomLevel::fit);
  EXPECT_TRUE(viewport.stepOut(100, 100));
  EXPECT_EQ(viewport.level(), ZoomLevel::quarter);
  EXPECT_FALSE(viewport.stepOut(100, 100));
  ASSERT_TRUE(viewport.setLevel(ZoomLevel::actual, 100, 100));
  // The image point under (10, 20) stays there through every level above.
  const int anchorX = 10, anchorY = 20;
  const double imageX = anchorX - viewport.panX(), imageY = anchorY - viewport.panY();
  for (ZoomLevel level : {ZoomLevel::twice, ZoomLevel::fourTimes}) {
    ASSERT_TRUE(viewport.stepIn(anchorX, anchorY));
    ASSERT_EQ(viewport.level(), level);
    const double m = viewport.magnification();
    EXPECT_NEAR((anchorX - viewport.panX()) / m, imageX, 0.5);
    EXPECT_NEAR((anchorY - viewport.panY()) / m, imageY, 0.5);
  }
  EXPECT_FALSE(viewport.stepIn(anchorX, anchorY));
  // Pans stop at the image's edges.
  EXPECT_TRUE(viewport.panBy(5000, 5000));
  EXPECT_EQ(viewport.panX(), 0);
  EXPECT_EQ(viewport.panY(), 0);
  viewport.panBy(-50000, -50000);
  EXPECT_EQ(viewport.panX(), 200 - 2000);
  EXPECT_EQ(viewport.panY(), 200 - 1200);
  const PaneViewport::Span span = viewport.visibleImage();
  EXPECT_EQ(span.left, 450u);
  EXPECT_EQ(span.right, 500u);
  EXPECT_EQ(span.top, 250u);
  EXPECT_EQ(span.bottom, 300u);
}

class PreviewPanesTest : public testing::Test {
 protected:
  // Placeholders of 202 pixels: client areas of 200 inside the border.
  std::unique_ptr<PreviewPanes> makePanes(TestImage& image, ZoomLevel level, bool visible = true) {
    jobs.push_back(std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                                    image.rowBytes, nullptr, 0));
    CompressionJob* job = jobs.back().get();
    const PanePlacement where = {dialog.get(), dialog.addPlaceholder(10, 10, 202, 202),
                                 dialog.addPlaceholder(240, 10, 202, 202), nullptr,
                                 kestrelInstance()};
    auto panes = std::make_unique<PreviewPanes>(where, *job, level, visible, visible);
    renderShownTiles(*panes);
    return panes;
  }

  // The dialog's loop until every tile shown is rendered: the batches come by
  // posted messages or, while a paint waits, by the pane's timer. Below 100 %
  // until the pictures that the panes' thread makes are in.
  static void renderShownTiles(PreviewPanes& panes) {
    MSG message;
    while ((panes.tilesPending() || panes.picturesPending()) &&
           GetMessageA(&message, nullptr, 0, 0) > 0) {
      DispatchMessageA(&message);
    }
    TestDialog::pump();
  }

  static void send(const PreviewPane& pane, UINT message, int x, int y) {
    SendMessageA(pane.window(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                 pointParam(x, y));
  }

  static COLORREF imageColour(TestImage& image, int x, int y) {
    const uint8_t* p = image.pixel(uint32_t(x), uint32_t(y));
    return RGB(p[0], p[1], p[2]);
  }

  // The panes' jobs, which outlive them.
  std::vector<std::unique_ptr<CompressionJob>> jobs;
  TestDialog dialog{0, 0, 460, 230};
};

TEST_F(PreviewPanesTest, PanesOpenCentredAndPanTogether) {
  TestImage image = colourImage(600, 400);
  auto panes = makePanes(image, ZoomLevel::actual);
  const PaneViewport& viewport = panes->viewport();
  EXPECT_EQ(viewport.panX(), -200);
  EXPECT_EQ(viewport.panY(), -100);
  EXPECT_EQ(pixelOf(panes->sourcePane().window(), 0, 0), imageColour(image, 200, 100));
  const HCURSOR closedHand = LoadCursorA(kestrelInstance(), MAKEINTRESOURCEA(IDC_CLOSED_HAND));
  send(panes->jpegPane(), WM_LBUTTONDOWN, 100, 100);
  EXPECT_EQ(GetCapture(), panes->jpegPane().window());
  EXPECT_EQ(GetCursor(), closedHand);
  send(panes->jpegPane(), WM_MOUSEMOVE, 130, 90);
  send(panes->jpegPane(), WM_LBUTTONUP, 150, 60);
  EXPECT_NE(GetCapture(), panes->jpegPane().window());
  EXPECT_EQ(viewport.panX(), -150);
  EXPECT_EQ(viewport.panY(), -140);
  EXPECT_EQ(pixelOf(panes->sourcePane().window(), 0, 0), imageColour(image, 150, 140));
  EXPECT_EQ(pixelOf(panes->sourcePane().window(), 199, 199), imageColour(image, 349, 339));
  // A small image is centred and does not drag.
  TestImage small = colourImage(100, 60);
  auto smallPanes = makePanes(small, ZoomLevel::actual);
  EXPECT_EQ(smallPanes->viewport().panX(), 50);
  EXPECT_EQ(smallPanes->viewport().panY(), 70);
  send(smallPanes->sourcePane(), WM_LBUTTONDOWN, 100, 100);
  EXPECT_NE(GetCapture(), smallPanes->sourcePane().window());
  send(smallPanes->sourcePane(), WM_LBUTTONUP, 100, 100);
}

// The mean of the pixels each output pixel covers, by area, in doubles: an
// independent reduction of RGB rows.
std::vector<double> areaMean(const uint8_t* rgb, size_t rowBytes, uint32_t width, uint32_t height,
                             uint32_t toWidth, uint32_t toHeight) {
  std::vector<double> out(size_t(toWidth) * toHeight * 3);
  const double sx = double(width) / toWidth, sy = double(height) / toHeight;
  for (uint32_t oy = 0; oy < toHeight; oy++) {
    for (uint32_t ox = 0; ox < toWidth; ox++) {
      double sums[3] = {0, 0, 0}, total = 0;
      for (uint32_t y = uint32_t(oy * sy); y < std::min(height, uint32_t(ceil((oy + 1) * sy)));
           y++) {
        const double wy = std::min<double>(y + 1, (oy + 1) * sy) - std::max<double>(y, oy * sy);
        for (uint32_t x = uint32_t(ox * sx); x < std::min(width, uint32_t(ceil((ox + 1) * sx)));
             x++) {
          const double w =
              wy * (std::min<double>(x + 1, (ox + 1) * sx) - std::max<double>(x, ox * sx));
          for (int c = 0; c < 3; c++) sums[c] += w * rgb[y * rowBytes + x * 3 + c];
          total += w;
        }
      }
      for (int c = 0; c < 3; c++) out[(size_t(oy) * toWidth + ox) * 3 + c] = sums[c] / total;
    }
  }
  return out;
}

// The two steps of a reduction, spelled out independently: the mean of each
// by × by block (the library's scaled decoding reduces a stream's blocks that
// way), then the area mean to the size shown.
std::vector<double> reduced(const uint8_t* rgb, size_t rowBytes, uint32_t width, uint32_t height,
                            uint32_t by, uint32_t toWidth, uint32_t toHeight) {
  const uint32_t w = (width + by - 1) / by, h = (height + by - 1) / by;
  std::vector<uint8_t> blocks(size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++) {
      for (int c = 0; c < 3; c++) {
        double sum = 0;
        int count = 0;
        for (uint32_t v = y * by; v < std::min(height, (y + 1) * by); v++) {
          for (uint32_t u = x * by; u < std::min(width, (x + 1) * by); u++, count++) {
            sum += rgb[v * rowBytes + u * 3 + c];
          }
        }
        blocks[(size_t(y) * w + x) * 3 + c] = uint8_t(sum / count + 0.5);
      }
    }
  }
  return areaMean(blocks.data(), size_t(w) * 3, w, h, toWidth, toHeight);
}

int largestGap(const ClientPixels& pane, int left, int top, const std::vector<double>& expected,
               uint32_t width, uint32_t height) {
  int largest = 0;
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      const COLORREF shown = pane.at(left + int(x), top + int(y));
      const int values[3] = {GetRValue(shown), GetGValue(shown), GetBValue(shown)};
      for (int c = 0; c < 3; c++) {
        const int gap = int(fabs(values[c] - expected[(size_t(y) * width + x) * 3 + c]) + 0.5);
        largest = std::max(largest, gap);
      }
    }
  }
  return largest;
}

TEST_F(PreviewPanesTest, ReducedLevelsShowTheFileAndTheSourceReducedAlike) {
  TestImage image = colourImage(640, 480);
  auto panes = makePanes(image, ZoomLevel::fit);
  const PaneViewport& viewport = panes->viewport();
  ASSERT_EQ(viewport.shownWidth(), 200u);
  ASSERT_EQ(viewport.shownHeight(), 150u);
  const std::vector<uint8_t> file =
      encodeJpeg({image.pixels.data(), image.width, image.height, image.rowBytes, 3},
                 {90, 0, true, false, true});
  DecodedJpeg decoded;
  ASSERT_TRUE(decodeJpeg(file.data(), file.size(), &decoded)) << decoded.error;
  // 640 / 2 is the last halving still at least 200 wide.
  const std::vector<double> fileReduced =
      reduced(decoded.pixels.data(), size_t(image.width) * 3, 640, 480, 2, 200, 150);
  const std::vector<double> sourceReduced =
      reduced(image.pixels.data(), size_t(image.rowBytes), 640, 480, 2, 200, 150);

  // Before a file arrives the JPEG pane shows the source reduced.
  ClientPixels jpeg = grabClient(panes->jpegPane().window());
  EXPECT_LE(largestGap(jpeg, 0, 25, sourceReduced, 200, 150), 2);
  panes->showCompressedFile(file.data(), file.size());
  EXPECT_TRUE(panes->picturesPending()) << "the file is decoded off the dialog's thread";
  renderShownTiles(*panes);
  const ClientPixels source = grabClient(panes->sourcePane().window());
  jpeg = grabClient(panes->jpegPane().window());
  // The library's scaled decoding (1/2 here) differs from a full decode and
  // a block mean by its smaller transform: a few levels.
  EXPECT_LE(largestGap(jpeg, 0, 25, fileReduced, 200, 150), 8);
  EXPECT_LE(largestGap(source, 0, 25, sourceReduced, 200, 150), 2);
  EXPECT_EQ(jpeg.at(100, 10), GetSysColor(COLOR_BTNFACE)) << "above the image";

  // A change of settings keeps the last picture until the next file.
  jobs.back()->setQuality(5);
  panes->settingsChanged();
  renderShownTiles(*panes);
  const ClientPixels kept = grabClient(panes->jpegPane().window());
  EXPECT_EQ(kept.colours, jpeg.colours);
  // 25 %: the same file decoded at its own scale (1/4).
  panes->zoomTo(ZoomLevel::quarter, 100, 100);
  renderShownTiles(*panes);
  ASSERT_EQ(viewport.shownWidth(), 160u);
  EXPECT_EQ(jobs.back()->zoomPercent, 25) << "kept for the registry";
  jpeg = grabClient(panes->jpegPane().window());
  EXPECT_LE(
      largestGap(jpeg, 20, 40,
                 reduced(decoded.pixels.data(), size_t(image.width) * 3, 640, 480, 4, 160, 120),
                 160, 120),
      8);
}

TEST_F(PreviewPanesTest, AboveActualSizePixelsAreEnlargedAsBlocks) {
  TestImage image = colourImage(600, 400);
  auto panes = makePanes(image, ZoomLevel::fourTimes);
  const PaneViewport& viewport = panes->viewport();
  const ClientPixels shown = grabClient(panes->sourcePane().window());
  for (int y = 0; y < 200; y += 13) {
    for (int x = 0; x < 200; x += 11) {
      const int imageX = (x - viewport.panX()) / 4, imageY = (y - viewport.panY()) / 4;
      EXPECT_EQ(shown.at(x, y), imageColour(image, imageX, imageY)) << x << ", " << y;
    }
  }
}

TEST_F(PreviewPanesTest, SwitchedOffPaneTurnsGrayAndShowsItsTilesWhenOn) {
  TestImage image = colourImage(300, 300);
  auto panes = makePanes(image, ZoomLevel::actual, false);
  for (POINT p : {POINT{0, 0}, POINT{199, 199}, POINT{90, 120}}) {
    EXPECT_EQ(pixelOf(panes->jpegPane().window(), p.x, p.y), blank);
  }
  EXPECT_FALSE(panes->tilesPending()) << "tiles render for a pane that is off too";
  panes->jpegPane().setVisible(true);
  panes->sourcePane().setVisible(true);
  const COLORREF tile = pixelOf(panes->jpegPane().window(), 100, 100);
  const COLORREF source = pixelOf(panes->sourcePane().window(), 100, 100);
  EXPECT_NE(tile, blank);
  EXPECT_LT(abs(GetRValue(tile) - GetRValue(source)), 40);
}

// What the panes hold does not grow with the image: two client-sized
// bitmaps, the bounded tile cache and, below 100 %, two reduced pictures.
TEST_F(PreviewPanesTest, PanesHoldNoWholeImageBitmap) {
  TestImage image = colourImage(3000, 2000);
  auto panes = makePanes(image, ZoomLevel::actual);
  const size_t wholeBitmap = size_t(3000) * 2000 * 4;
  EXPECT_LT(panes->bytesHeld(), size_t(PreviewTiles::capacity) * 4200 + 2 * 200 * 200 * 4 + 65536);
  EXPECT_LT(panes->bytesHeld(), wholeBitmap / 4);
  panes->zoomTo(ZoomLevel::fit, 100, 100);
  renderShownTiles(*panes);
  EXPECT_GT(panes->bytesHeld(), size_t(200) * 100 * 3) << "the reduced pictures are in";
  EXPECT_LT(panes->bytesHeld(), size_t(PreviewTiles::capacity) * 4200 + 2 * 200 * 200 * 7 + 65536);
}

}  // namespace
