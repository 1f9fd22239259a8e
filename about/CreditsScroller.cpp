#include "about/CreditsScroller.h"

#include <string.h>

#include <algorithm>

#include "api/Owners.h"

namespace {

constexpr int rowsPerLine = 14;

// The box's small text: 12 rows high, 5 pixels wide on average, in whatever
// face the font mapper gives an empty name.
HFONT createCreditsFont() {
  LOGFONTA font = {};
  font.lfHeight = 12;
  font.lfWidth = 5;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = ANSI_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH;
  return CreateFontIndirectA(&font);
}

// The background colour of dc for as long as this lives.
class BackgroundColour {
 public:
  BackgroundColour(HDC dc, COLORREF colour) : dc_(dc), previous_(SetBkColor(dc, colour)) {}
  ~BackgroundColour() {
    if (previous_ != CLR_INVALID) SetBkColor(dc_, previous_);
  }
  BackgroundColour(const BackgroundColour&) = delete;
  BackgroundColour& operator=(const BackgroundColour&) = delete;

 private:
  HDC dc_;
  COLORREF previous_;
};

}  // namespace

CreditsScroller::CreditsScroller(HWND parent, int left, int top, int width, int bitmapHeight,
                                 const char* text, int viewHeight, uint8_t red, uint8_t green,
                                 uint8_t blue)
    : CustomControl(parent, left, top, width, viewHeight),
      bitmap_(parent, width, bitmapHeight, true) {
  bitmap_.fill(red, green, blue);
  renderText(text, RGB(red, green, blue));
}

void CreditsScroller::renderText(const char* text, COLORREF background) {
  const HDC dc = bitmap_.memoryDC();
  BackgroundColour backgroundColour(dc, background);
  // Without the font the panel stays plain: the box still works.
  GdiObject<HFONT> font(createCreditsFont());
  if (!font) return;
  SelectedObject selectedFont(dc, font.get());
  int y = 0;
  for (const char* c = text; *c;) {
    if (*c == '\r') {
      ++c;
    } else if (*c == '\n') {
      y += rowsPerLine;
      ++c;
    } else {
      const size_t run = strcspn(c, "\r\n");
      // Lines below the bitmap are clipped away by GDI.
      TextOutA(dc, 0, y, c, static_cast<int>(run));
      c += run;
    }
  }
}

void CreditsScroller::draw() const {
  bitmap_.blit(left(), top(), 0, scrollOffset_, bitmap_.width(), height());
}

void CreditsScroller::scrollBy(int32_t rows) {
  // The last full view; a bitmap shorter than the view never moves.
  const int64_t last = std::max<int64_t>(int64_t(bitmap_.height()) - height(), 0);
  const int64_t offset = std::clamp<int64_t>(int64_t(scrollOffset_) + rows, 0, last);
  scrollOffset_ = static_cast<int32_t>(offset);
  draw();
}
