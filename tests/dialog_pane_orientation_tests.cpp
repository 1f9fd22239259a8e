// The preview panes turn a photograph upright by its EXIF orientation, as
// viewers do, while the document's pixels stay as stored: a fixture made by
// exiftool (-Orientation=6 -n) over a 40 x 24 picture, with its orientation
// rewritten to each of the eight, is opened through the module and shown in
// the real options dialog. The panes' pixels are the plain libjpeg decode of
// the file, turned by the EXIF definitions (the table below gives the same
// pictures as ImageMagick's -auto-orient for all eight); dropping the EXIF
// block shows the stored rows again, as a viewer will show the saved file. The
// file has no colour profile: the panes say nothing of one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "helpers/FileBytes.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/ScratchFile.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"

namespace {

// The stored pixel that orientation `o` shows at upright (x, y).
void storedPoint(int o, int width, int height, int x, int y, int& sx, int& sy) {
  const int r = width - 1, b = height - 1;
  switch (o) {
    case 2: sx = r - x, sy = y; break;
    case 3: sx = r - x, sy = b - y; break;
    case 4: sx = x, sy = b - y; break;
    case 5: sx = y, sy = x; break;
    case 6: sx = y, sy = b - x; break;
    case 7: sx = r - y, sy = b - x; break;
    case 8: sx = r - y, sy = x; break;
    default: sx = x, sy = y; break;
  }
}

// The fixture with its orientation's value (big-endian, as exiftool wrote
// it) set to `o`.
std::vector<uint8_t> withOrientation(int o) {
  std::vector<uint8_t> bytes = fileBytes(testFixture("orientation-6-40x24.jpg"));
  const uint8_t entry[] = {0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06};
  for (size_t i = 0; i + sizeof entry <= bytes.size(); i++) {
    if (memcmp(&bytes[i], entry, sizeof entry) == 0) {
      bytes[i + 9] = uint8_t(o);
      return bytes;
    }
  }
  ADD_FAILURE() << "no orientation in the fixture";
  return bytes;
}

const COLORREF faceColour = GetSysColor(COLOR_BTNFACE);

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

struct PaneCheck {
  int width = 0, height = 0;  // of the shown picture
  int sourceWrong = -1;       // pixels unlike the turned decode
  double jpegError = 1e9;     // mean channel difference from the turned decode
};

PaneCheck check(const ClientPixels& pane, const DecodedJpeg& decoded, int o, bool exactly) {
  PaneCheck result;
  const RECT rect = shownRect(pane);
  result.width = rect.right - rect.left, result.height = rect.bottom - rect.top;
  const bool turned = o >= 5;
  const int width = turned ? int(decoded.height) : int(decoded.width);
  const int height = turned ? int(decoded.width) : int(decoded.height);
  if (result.width != width || result.height != height) return result;
  int wrong = 0;
  double total = 0;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      int sx = 0, sy = 0;
      storedPoint(o, int(decoded.width), int(decoded.height), x, y, sx, sy);
      const uint8_t* p = &decoded.pixels[(size_t(sy) * decoded.width + sx) * 3];
      const COLORREF shown = pane.at(rect.left + x, rect.top + y);
      wrong += shown != RGB(p[0], p[1], p[2]);
      total += abs(GetRValue(shown) - p[0]) + abs(GetGValue(shown) - p[1]) +
               abs(GetBValue(shown) - p[2]);
    }
  }
  result.sourceWrong = exactly ? wrong : 0;
  result.jpegError = total / (3.0 * width * height);
  return result;
}

bool painted(const DialogHand& hand) {
  return DialogHand::waitFor([&] {
    return !GetUpdateRect(hand.paneOver(IDC_SOURCE_PANE), nullptr, FALSE) &&
           !GetUpdateRect(hand.paneOver(IDC_JPEG_PANE), nullptr, FALSE);
  });
}

TEST(PaneOrientation, BothPanesShowTheEightOrientationsUpright) {
  HostWindow window;
  AlertWatcher alerts;
  for (int o = 1; o <= 8; o++) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const std::vector<uint8_t> file = withOrientation(o);
    DecodedJpeg decoded;
    ASSERT_TRUE(decodeJpeg(file.data(), file.size(), &decoded)) << decoded.error;
    ScratchFile input;
    ASSERT_TRUE(writeWholeFile(input.path(), file.data(), file.size()));
    Document document;
    ASSERT_TRUE(
        openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());
    // The document keeps the stored rows.
    EXPECT_EQ(document.width(), int32_t(decoded.width));

    PaneCheck source, jpeg, sourceWithoutExif;
    std::string profileNote = "unread";
    OptionsDialogDriver driver([&](DialogHand& hand) {
      HWND jpegPane = hand.paneOver(IDC_JPEG_PANE);
      painted(hand);
      // The JPEG pane's tiles arrive in batches.
      DialogHand::waitFor(
          [&] {
            jpeg = check(grabClient(jpegPane), decoded, o, false);
            return jpeg.jpegError < 4;
          },
          5000);
      source = check(grabClient(hand.paneOver(IDC_SOURCE_PANE)), decoded, o, true);
      profileNote = hand.text(IDC_PROFILE_NOTE);
      if (o == 6) {
        holdForScreenshot("orientation-6");
        hand.click(IDC_KEEP_METADATA);
        painted(hand);
        sourceWithoutExif = check(grabClient(hand.paneOver(IDC_SOURCE_PANE)), decoded, 1, true);
      }
      hand.click(IDCANCEL);
    });
    ScratchFile output;
    saveDocument(kestrelModule(), window.handle(), &document, output.path(), nullptr);
    ASSERT_TRUE(driver.sawDialog());
    EXPECT_EQ(source.sourceWrong, 0) << source.width << " x " << source.height;
    EXPECT_EQ(profileNote, "") << "a file without a profile shows its numbers";
    EXPECT_LT(jpeg.jpegError, 4) << jpeg.width << " x " << jpeg.height;
    if (o == 6) {
      EXPECT_EQ(sourceWithoutExif.sourceWrong, 0)
          << sourceWithoutExif.width << " x " << sourceWithoutExif.height;
    }
  }
}

// The fixture's EXIF segment spliced after the SOI of another stream.
std::vector<uint8_t> withExifOf(const std::vector<uint8_t>& stream,
                                const std::vector<uint8_t>& from) {
  for (size_t i = 2; i + 4 <= from.size(); i++) {
    if (from[i] != 0xFF || from[i + 1] != 0xE1) continue;
    const size_t length = size_t(from[i + 2]) << 8 | from[i + 3];
    std::vector<uint8_t> spliced(stream.begin(), stream.begin() + 2);
    spliced.insert(spliced.end(), from.begin() + i, from.begin() + i + 2 + length);
    spliced.insert(spliced.end(), stream.begin() + 2, stream.end());
    return spliced;
  }
  ADD_FAILURE() << "no EXIF segment";
  return stream;
}

// Below 100 % the panes show reduced pictures, made from the stored rows and
// turned: at Fit a 600 x 360 photograph of orientation 6 stands as a
// portrait that fills the panes' height, close to the turned decode.
TEST(PaneOrientation, FitShowsTheReducedPictureUpright) {
  const uint32_t width = 600, height = 360;
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(x * 255 / width), p[1] = uint8_t(y * 255 / height), p[2] = 128;
    }
  }
  const std::vector<uint8_t> file = withExifOf(
      encodeJpeg({rgb.data(), width, height, int32_t(width * 3), 3}, {95, 0, true, false, false}),
      withOrientation(6));
  DecodedJpeg decoded;
  ASSERT_TRUE(decodeJpeg(file.data(), file.size(), &decoded)) << decoded.error;
  ScratchFile input;
  ASSERT_TRUE(writeWholeFile(input.path(), file.data(), file.size()));
  HostWindow window;
  AlertWatcher alerts;
  Document document;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());

  struct Seen {
    RECT rect = {};
    SIZE client = {};
    double error = 1e9;
  } source, jpeg;
  auto measure = [&](HWND pane, Seen& seen) {
    const ClientPixels pixels = grabClient(pane);
    seen.client = {pixels.width, pixels.height};
    seen.rect = shownRect(pixels);
    const int w = seen.rect.right - seen.rect.left, h = seen.rect.bottom - seen.rect.top;
    if (w <= 0 || h <= 0) return false;
    double total = 0;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        // The upright point under the pane's pixel centre, then its stored one.
        const int ux = int((x + 0.5) * height / w), uy = int((y + 0.5) * width / h);
        int sx = 0, sy = 0;
        storedPoint(6, int(width), int(height), ux, uy, sx, sy);
        const uint8_t* p = &decoded.pixels[(size_t(sy) * width + sx) * 3];
        const COLORREF shown = pixels.at(seen.rect.left + x, seen.rect.top + y);
        total += abs(GetRValue(shown) - p[0]) + abs(GetGValue(shown) - p[1]) +
                 abs(GetBValue(shown) - p[2]);
      }
    }
    seen.error = total / (3.0 * w * h);
    return seen.error < 6;
  };
  OptionsDialogDriver driver([&](DialogHand& hand) {
    HWND sourcePane = hand.paneOver(IDC_SOURCE_PANE), jpegPane = hand.paneOver(IDC_JPEG_PANE);
    painted(hand);
    PostMessageA(sourcePane, WM_LBUTTONDBLCLK, 0, MAKELPARAM(50, 50));
    DialogHand::waitFor([&] { return hand.text(IDC_ZOOM_LEVEL).find("Fit") != std::string::npos; },
                        5000);
    DialogHand::waitFor([&] { return measure(sourcePane, source) && measure(jpegPane, jpeg); },
                        5000);
    hand.click(IDCANCEL);
  });
  ScratchFile output;
  saveDocument(kestrelModule(), window.handle(), &document, output.path(), nullptr);
  ASSERT_TRUE(driver.sawDialog());
  for (const Seen* seen : {&source, &jpeg}) {
    const int w = seen->rect.right - seen->rect.left, h = seen->rect.bottom - seen->rect.top;
    EXPECT_EQ(h, seen->client.cy) << "Fit fills the height of a portrait";
    EXPECT_NEAR(w, seen->client.cy * 360 / 600, 1);
    EXPECT_LT(seen->error, 6);
  }
}

}  // namespace
