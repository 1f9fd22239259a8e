// The offscreen bitmap through real GDI: its pixels, its sizes (and those it
// refuses), bitmap resources of the built module, and what drawClipped puts
// on a real window.
#include <gtest/gtest.h>
#include <stdint.h>
#include <windows.h>

#include <vector>

#include "helpers/TestDialog.h"
#include "helpers/Thrown.h"
#include "resources/ResourceIds.h"
#include "support/OffscreenBitmap.h"

namespace {

// One pixel in the order its bytes lie in memory, blue first. Equality includes the fourth byte,
// so the fill checks also require that byte to be 0.
struct Bgra {
  uint8_t blue, green, red, unused;
  bool operator==(const Bgra& other) const {
    return blue == other.blue && green == other.green && red == other.red && unused == other.unused;
  }
};

// Rows are read from the top with no padding between them: in a bitmap 7 wide, pixel (2, 1) starts
// at byte (1 * 7 + 2) * 4 = 36. Nothing checks the range, so callers must keep x and y inside the
// bitmap.
Bgra pixelAt(const OffscreenBitmap& bitmap, int x, int y) {
  const uint8_t* p = bitmap.bits() + (static_cast<size_t>(y) * bitmap.width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Exact match on the grey 192, 192, 192; the fourth byte is ignored here.
bool isBackground(const OffscreenBitmap& bitmap, int x, int y) {
  const Bgra p = pixelAt(bitmap, x, y);
  return p.red == 192 && p.green == 192 && p.blue == 192;
}

// All three channels must be below 96. A pixel can be neither dark nor background, so a false
// result here says less than a true one from isBackground.
bool isDark(const OffscreenBitmap& bitmap, int x, int y) {
  const Bgra p = pixelAt(bitmap, x, y);
  return p.red < 96 && p.green < 96 && p.blue < 96;
}

// Any dark pixel in columns [from, to] of the whole height.
bool darkInColumns(const OffscreenBitmap& bitmap, int from, int to) {
  // Both ends are included, so from == to tests a single column.
  for (int x = from; x <= to; x++) {
    for (int y = 0; y < bitmap.height(); y++) {
      if (isDark(bitmap, x, y)) return true;
    }
  }
  return false;
}

class OffscreenBitmapTest : public testing::Test {
 protected:
  // Built anew for each test, so no drawing carries over. The window probes go as far as column
  // 139 and row 239, the last ones of this size.
  TestDialog dialog{0, 0, 140, 240};
};

TEST_F(OffscreenBitmapTest, FillSetsEveryPixel) {
  struct Case {
    uint8_t red, green, blue;
  };
  OffscreenBitmap bitmap(dialog.get(), 7, 3, true);
  // The grey alone would pass with channels swapped; the other two colours have three different
  // values and would show it.
  for (const Case& c : {Case{192, 192, 192}, Case{1, 2, 3}, Case{255, 0, 128}}) {
    SCOPED_TRACE(testing::Message() << int(c.red) << "," << int(c.green) << "," << int(c.blue));
    bitmap.fill(c.red, c.green, c.blue);
    for (int y = 0; y < 3; y++) {
      for (int x = 0; x < 7; x++)
        ASSERT_EQ(pixelAt(bitmap, x, y), (Bgra{c.blue, c.green, c.red, 0}));
    }
  }
}

TEST_F(OffscreenBitmapTest, ResizeRebuildsOnlyForANewSize) {
  OffscreenBitmap bitmap(dialog.get(), 10, 6, true);
  bitmap.fill(9, 8, 7);
  const uint8_t* bits = bitmap.bits();
  // An equal size must return false and leave both the buffer address and the pixels alone,
  // checked at the last pixel (9, 5).
  EXPECT_FALSE(bitmap.resize(10, 6));
  EXPECT_EQ(bitmap.bits(), bits);
  EXPECT_EQ(pixelAt(bitmap, 9, 5), (Bgra{7, 8, 9, 0}));

  struct Case {
    int32_t width, height;
    int32_t expectedHeight;
  };
  // Each case differs from the size before it, so each must rebuild. The first changes only the
  // sign of the height, from 6 to -6: that counts as new, though height() still reports 6.
  for (const Case& c : {Case{10, -6, 6}, Case{351, 25, 25}, Case{3, -4, 4}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_TRUE(bitmap.resize(c.width, c.height));
    EXPECT_EQ(bitmap.width(), c.width);
    EXPECT_EQ(bitmap.height(), c.expectedHeight);
    ASSERT_NE(bitmap.bits(), nullptr);
    bitmap.fill(1, 2, 3);  // the whole new size is writable
  }
}

TEST_F(OffscreenBitmapTest, SizesThatCannotBeHadThrowNoMemory) {
  struct Case {
    int32_t width, height;
  };
  // 65536 * 65536 wraps to 0 in 32 bits. 23171 squared times 4 bytes is 2147580964, just above
  // INT32_MAX, while 23170 would still fit. INT32_MIN has no positive counterpart in 32 bits. The
  // last two have a zero and a negative width; only the height may be negative.
  const Case cases[] = {{65536, 65536},  {40000, 20000}, {INT32_MAX, 1}, {1, INT32_MIN},
                        {23171, -23171}, {0, 5},         {-5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(codeThrownBy([&] { OffscreenBitmap(dialog.get(), c.width, c.height, true); }),
              errNoMemory);
    // A fresh bitmap for each case, as the failed resize gives up the old pixels and leaves an
    // empty bitmap with zero sizes and null bits.
    OffscreenBitmap bitmap(dialog.get(), 5, 5, true);
    EXPECT_EQ(codeThrownBy([&] { bitmap.resize(c.width, c.height); }), errNoMemory);
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.height(), 0);
    EXPECT_EQ(bitmap.bits(), nullptr);
    bitmap.blit(0, 0, 0, 0, 5, 5);  // draws nothing, and survives
    bitmap.drawClipped(0, 0, 5, 5);
    EXPECT_TRUE(bitmap.resize(4, 4));  // and can be rebuilt
  }
}

TEST_F(OffscreenBitmapTest, LoadsTheRulerResource) {
  // Starts at another size, so the 351 by 25 below must come from the resource.
  OffscreenBitmap ruler(dialog.get(), 5, 5, true);
  ruler.loadBitmapResource(IDB_SCALE, kestrelInstance());
  ASSERT_EQ(ruler.width(), 351);
  ASSERT_EQ(ruler.height(), 25);
  for (int value = 0; value <= 100; value++) {
    SCOPED_TRACE(testing::Message() << "value " << value);
    // Ticks are 3 columns apart: value 0 is at 18, 50 at 168 and 100 at 318. Row 11 holds the line
    // and row 10 the foot of the ticks.
    const int column = 18 + 3 * value;
    EXPECT_TRUE(isDark(ruler, column, 10));  // every tick reaches the line
    EXPECT_TRUE(isDark(ruler, column, 11));
    // The line ends at the tick for 100, so there is no gap after it to test.
    if (value < 100) {
      EXPECT_TRUE(isBackground(ruler, column + 1, 10));
      EXPECT_TRUE(isDark(ruler, column + 1, 11));
    }
  }
  // Ten-unit ticks are the longest, two-unit ticks longer than the rest.
  EXPECT_TRUE(isDark(ruler, 18 + 30, 4));
  // Column offsets are 3 per unit: 33 is value 11, 6 is value 2 and 3 is value 1.
  EXPECT_TRUE(isBackground(ruler, 18 + 33, 4));
  EXPECT_TRUE(isDark(ruler, 18 + 6, 7));
  EXPECT_TRUE(isBackground(ruler, 18 + 3, 7));
  EXPECT_TRUE(isBackground(ruler, 17, 11));
  EXPECT_TRUE(isBackground(ruler, 319, 11));
  // The pointer runs under the line: nothing of the ruler may lie there.
  for (int y = 12; y < 17; y++) {
    // The pointer is 9 wide with its apex at column 4, so centred on ticks 18 and 318 it spans
    // columns 14 to 322. Its 5 rows fill 12 to 16.
    for (int x = 14; x <= 322; x++) ASSERT_TRUE(isBackground(ruler, x, y)) << x << "," << y;
  }
  // The labels "0" and "100", and nothing else beside the line.
  EXPECT_TRUE(darkInColumns(ruler, 6, 6) && darkInColumns(ruler, 10, 10));
  EXPECT_TRUE(darkInColumns(ruler, 327, 327) && darkInColumns(ruler, 341, 341));
  // With the dark columns above, these ranges fix the label edges: "0" runs from 6 to 10 and "100"
  // from 327 to 341.
  EXPECT_FALSE(darkInColumns(ruler, 0, 5));
  EXPECT_FALSE(darkInColumns(ruler, 11, 17));
  EXPECT_FALSE(darkInColumns(ruler, 319, 326));
  EXPECT_FALSE(darkInColumns(ruler, 342, 350));
}

TEST_F(OffscreenBitmapTest, LoadsThePointerResources) {
  OffscreenBitmap pointer(dialog.get(), 5, 5, true);
  pointer.loadBitmapResource(IDB_POINTER_ON, kestrelInstance());
  ASSERT_EQ(pointer.width(), 9);
  ASSERT_EQ(pointer.height(), 5);
  EXPECT_TRUE(isDark(pointer, 4, 0));  // the apex
  EXPECT_TRUE(isBackground(pointer, 3, 0));
  EXPECT_TRUE(isBackground(pointer, 5, 0));
  EXPECT_TRUE(isBackground(pointer, 0, 3));
  EXPECT_TRUE(isDark(pointer, 1, 3) && isDark(pointer, 7, 3));  // the outline
  EXPECT_FALSE(isDark(pointer, 4, 2));                          // inside it
  for (int x = 0; x < 9; x++) EXPECT_TRUE(isDark(pointer, x, 4)) << x;

  OffscreenBitmap eraser(dialog.get(), 5, 5, true);
  eraser.loadBitmapResource(IDB_POINTER_OFF, kestrelInstance());
  ASSERT_EQ(eraser.width(), 9);
  ASSERT_EQ(eraser.height(), 5);
  // As large as the pointer and background throughout, so drawing it over a pointer leaves plain
  // background.
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 9; x++) EXPECT_TRUE(isBackground(eraser, x, y)) << x << "," << y;
  }
}

TEST_F(OffscreenBitmapTest, MissingResourceThrowsNoMemoryAndKeepsTheBitmap) {
  OffscreenBitmap bitmap(dialog.get(), 5, 5, true);
  bitmap.fill(1, 2, 3);
  // Unlike a failed resize, a failed lookup must leave the size and pixels as they were.
  EXPECT_EQ(codeThrownBy([&] { bitmap.loadBitmapResource(9999, kestrelInstance()); }), errNoMemory);
  EXPECT_EQ(bitmap.width(), 5);
  EXPECT_EQ(pixelAt(bitmap, 4, 4), (Bgra{3, 2, 1, 0}));
}

// Pixel (x, y) of the source bitmap, told apart by its colour.
COLORREF sourceColour(int x, int y) { return RGB(y, x % 256, 64 + x / 256); }

TEST_F(OffscreenBitmapTest, DrawClippedCopiesWhatShowsOfTheCorner) {
  const COLORREF untouched = RGB(255, 0, 255);
  // Ten rows more than the 200 drawn below, so a copy that ignores the height asked for would
  // show.
  OffscreenBitmap bitmap(dialog.get(), 300, 210, true);
  for (int y = 0; y < 210; y++) {
    for (int x = 0; x < 300; x++) {
      uint8_t* p = bitmap.bits() + (y * 300 + x) * 4;
      // Each pixel gets its own colour: x 299 gives green 43 and blue 65, and y stays below 256 in
      // red. Blue is only ever 64 or 65, so none equals the untouched colour.
      const COLORREF c = sourceColour(x, y);
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  }
  struct Probe {
    int x, y;
    int sourceX, sourceY;  // -1: the window keeps its own pixel
  };
  struct Case {
    int destX, destY;
    std::vector<Probe> probes;
  };
  // A source position is the window position minus the corner. With the corner at (20, -5), window
  // (139, 0) shows source (119, 5), and row 195 would need source row 200, past the part asked
  // for.
  const Case cases[] = {
      // The first columns lie left of the window: 40 onwards show from x 0,
      // all 200 rows from y 10 (and no row of the bitmap beyond them).
      {-40,
       10,
       {{0, 10, 40, 0},
        {139, 10, 179, 0},
        {5, 209, 45, 199},
        {5, 9, -1, -1},
        {5, 210, -1, -1},
        {70, 100, 110, 90}}},
      {20,
       -5,
       {{19, 0, -1, -1},
        {20, 0, 0, 5},
        {139, 0, 119, 5},
        {30, 194, 10, 199},
        {30, 195, -1, -1},
        {20, 100, 0, 105}}},
      // Only 50 columns remain: they are copied, not stretched over the client.
      {-250,
       0,
       {{0, 0, 250, 0},
        {49, 0, 299, 0},
        {50, 0, -1, -1},
        {139, 100, -1, -1},
        {10, 199, 260, 199},
        {10, 200, -1, -1}}},
      // Nothing of the corner part shows at all.
      {-300, 0, {{0, 0, -1, -1}, {139, 239, -1, -1}}},
      {-400, -300, {{0, 0, -1, -1}, {70, 120, -1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "corner " << c.destX << "," << c.destY);
    // Repainted for each case, or pixels drawn by the previous one would pass for this one's.
    fillClient(dialog.get(), untouched);
    bitmap.drawClipped(c.destX, c.destY, 300, 200);
    for (const Probe& p : c.probes) {
      const COLORREF expected = p.sourceX < 0 ? untouched : sourceColour(p.sourceX, p.sourceY);
      EXPECT_EQ(pixelOf(dialog.get(), p.x, p.y), expected) << "at " << p.x << "," << p.y;
    }
  }
}

TEST_F(OffscreenBitmapTest, BlitCopiesTheRectangleAsked) {
  OffscreenBitmap bitmap(dialog.get(), 20, 20, true);
  bitmap.fill(10, 20, 30);
  fillClient(dialog.get(), RGB(0, 0, 0));
  // Four columns by two rows from (5, 6) cover columns 5 to 8 and rows 6 to 7. The probes take two
  // opposite corners and the pixels just outside.
  bitmap.blit(5, 6, 3, 3, 4, 2);
  EXPECT_EQ(pixelOf(dialog.get(), 5, 6), RGB(10, 20, 30));
  EXPECT_EQ(pixelOf(dialog.get(), 8, 7), RGB(10, 20, 30));
  EXPECT_EQ(pixelOf(dialog.get(), 9, 7), RGB(0, 0, 0));
  EXPECT_EQ(pixelOf(dialog.get(), 8, 8), RGB(0, 0, 0));
  EXPECT_EQ(pixelOf(dialog.get(), 4, 6), RGB(0, 0, 0));
}

}  // namespace
