// The About box's credits panel on a real window: how a text lays out in its
// bitmap, and how far the view can move.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "about/CreditsScroller.h"
#include "about/CreditsText.h"
#include "helpers/TestDialog.h"

namespace {

// Lays out short texts and the real credits with CreditsScroller and judges the result by raw
// pixels. make() builds a scroller on the fixture's dialog, rowsOf() copies out a band of rows,
// and allGrey() tells whether a band is bare background. Text is checked by comparing bands of two
// layouts, so no glyph shapes are spelled out here. The last test leaves pixels aside and follows
// the scroll offset.
constexpr int width = 220;
constexpr int bitmapHeight = 550;
constexpr int viewHeight = 100;
// Must match the 192, 192, 192 that make() passes, since 192 is 0xC0. With three equal channels
// the byte order within a pixel does not matter.
constexpr uint32_t grey = 0xC0C0C0;

// Rows of a scroller's bitmap as 0xRRGGBB values.
std::vector<uint32_t> rowsOf(const CreditsScroller& scroller, int first, int count) {
  const auto* bits = reinterpret_cast<const uint32_t*>(scroller.bitmap().bits());
  std::vector<uint32_t> rows;
  // Rows are read top first and without padding, so row 14 starts at pixel 14 * 220 = 3080.
  // Nothing checks the range: first + count must stay within bitmapHeight. The mask clears the top
  // byte, which is no part of the colour.
  for (int n = first * width; n < (first + count) * width; ++n) rows.push_back(bits[n] & 0xFFFFFF);
  return rows;
}

bool allGrey(const std::vector<uint32_t>& pixels) {
  for (uint32_t pixel : pixels)
    if (pixel != grey) return false;
  return true;
}

class CreditsScrollerTest : public ::testing::Test {
 protected:
  CreditsScroller make(const char* text) {
    return CreditsScroller(dialog.get(), 10, 10, width, bitmapHeight, text, viewHeight, 192, 192,
                           192);
  }

  TestDialog dialog{0, 0, 300, 200};
};

TEST_F(CreditsScrollerTest, CarriageReturnsAreIgnored) {
  struct Case {
    const char* withReturns;
    const char* lineFeedsOnly;
  };
  const Case cases[] = {
      {"Kestrel\r\nJPEG\r\n\r\nWine", "Kestrel\nJPEG\n\nWine"},
      {"\r\r\nKestrel\r", "\nKestrel"},
      {"one\n\r\ntwo\r\n", "one\n\ntwo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineFeedsOnly);
    const CreditsScroller returns = make(c.withReturns);
    const CreditsScroller feeds = make(c.lineFeedsOnly);
    const std::vector<uint32_t> laidOut = rowsOf(feeds, 0, bitmapHeight);
    // Two blank bitmaps would also compare equal, so the reference must show some text first.
    EXPECT_FALSE(allGrey(laidOut));
    EXPECT_EQ(rowsOf(returns, 0, bitmapHeight), laidOut);
  }
}

TEST_F(CreditsScrollerTest, EveryLineFeedMovesTheTextDownFourteenRows) {
  const CreditsScroller first = make("Kestrel 4.0");
  const std::vector<uint32_t> line = rowsOf(first, 0, 14);
  ASSERT_FALSE(allGrey(line));
  EXPECT_TRUE(allGrey(rowsOf(first, 14, bitmapHeight - 14)));
  // 38 line feeds put the text at row 532. It ends before row 546, which leaves 4 of the 550 rows
  // to be checked as grey below it.
  const std::string below38Lines(38, '\n');
  struct Case {
    std::string text;
    int row;
  };
  const Case cases[] = {
      {"\nKestrel 4.0", 14},
      {"\n\nKestrel 4.0", 28},  // a blank line
      {below38Lines + "Kestrel 4.0", 38 * 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const CreditsScroller moved = make(c.text.c_str());
    EXPECT_TRUE(allGrey(rowsOf(moved, 0, c.row)));
    EXPECT_EQ(rowsOf(moved, c.row, 14), line);
    EXPECT_TRUE(allGrey(rowsOf(moved, c.row + 14, bitmapHeight - c.row - 14)));
  }
  const CreditsScroller twice = make("Kestrel 4.0\n\nKestrel 4.0");
  EXPECT_EQ(rowsOf(twice, 0, 14), line);
  EXPECT_TRUE(allGrey(rowsOf(twice, 14, 14)));
  EXPECT_EQ(rowsOf(twice, 28, 14), line);
  // A line that starts at row 550 or below is lost.
  EXPECT_TRUE(
      allGrey(rowsOf(make((std::string(40, '\n') + "Kestrel 4.0").c_str()), 0, bitmapHeight)));
}

TEST_F(CreditsScrollerTest, CreditsHaveThirtySevenLinesThatFitThePanel) {
  // Starts at 1 because the last line has no line feed after it: 36 feeds make 37 lines.
  int lines = 1;
  for (const char* c = creditsText; *c; ++c) lines += *c == '\n';
  EXPECT_EQ(lines, 37);
  const CreditsScroller credits = make(creditsText);
  // Nothing is drawn in the last column: no line was cut off at the right.
  const auto* bits = reinterpret_cast<const uint32_t*>(credits.bitmap().bits());
  for (int y = 0; y < bitmapHeight; ++y) {
    SCOPED_TRACE(y);
    ASSERT_EQ(bits[y * width + width - 1] & 0xFFFFFF, grey);
  }
  // The last line ends above the bitmap's bottom.
  EXPECT_FALSE(allGrey(rowsOf(credits, 36 * 14, 14)));
  EXPECT_TRUE(allGrey(rowsOf(credits, 37 * 14, bitmapHeight - 37 * 14)));
}

TEST_F(CreditsScrollerTest, ScrollingStaysBetweenTheFirstRowAndTheLastFullView) {
  CreditsScroller credits = make(creditsText);
  struct Case {
    int32_t rows;
    int32_t offset;
  };
  // The steps share one scroller, so each offset builds on the row before and the order matters: 1
  // + 448 gives 449, one more gives 450, and the next is held there. The upper limit is 550 - 100
  // = 450, where the view shows the bitmap's last 100 rows.
  const Case cases[] = {{-1, 0},   {1, 1},  {448, 449},       {1, 450},       {1, 450},
                        {-450, 0}, {-1, 0}, {INT32_MAX, 450}, {INT32_MIN, 0}, {449, 449}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    credits.scrollBy(c.rows);
    EXPECT_EQ(credits.scrollOffset(), c.offset);
  }
}

}  // namespace
