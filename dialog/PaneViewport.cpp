/*
 * Works out how large the image is shown at a zoom level and where it lies in the client area.
 * Every change follows one order: take the anchor as a fraction of the old shown size, change the
 * level or client size, measure again, then place the image from that fraction. All pans go
 * through one clamp, so the image is centred when it is smaller than the client area and otherwise
 * leaves no gap at the edges. The shown sides are kept at 1 or more because the fractions divide
 * by them.
 */
#include "dialog/PaneViewport.h"

#include <math.h>
#include <stdio.h>

namespace {

struct LevelRow {
  ZoomLevel level;
  int32_t percent;
};

// Indexed by the value of ZoomLevel, so the rows must stay in the enum's order.
const LevelRow levelRows[] = {
    {ZoomLevel::fit, 0},      {ZoomLevel::quarter, 25}, {ZoomLevel::half, 50},
    {ZoomLevel::actual, 100}, {ZoomLevel::twice, 200},  {ZoomLevel::fourTimes, 400},
};

// Adding the remainder's 1 after dividing avoids the overflow that side + by - 1 could meet: 101
// by 4 gives 26.
uint32_t dividedUp(uint32_t side, uint32_t by) { return side / by + (side % by ? 1 : 0); }

// Centred where the image is smaller than the pane, else within its edges.
int32_t placed(double pan, uint32_t client, uint32_t shown) {
  if (shown <= client) return int32_t((client - shown) / 2);
  // The pan runs from here to 0: client 400 and shown 1000 allow -600 to 0.
  const double lowest = double(client) - double(shown);
  if (pan > 0) pan = 0;
  if (pan < lowest) pan = lowest;
  return int32_t(floor(pan + 0.5));
}

}  // namespace

int32_t storedZoomPercent(ZoomLevel level) { return levelRows[int(level)].percent; }

ZoomLevel zoomLevelFromStored(int32_t percent) {
  for (const LevelRow& row : levelRows) {
    if (row.percent == percent) return row.level;
  }
  return ZoomLevel::actual;
}

PaneViewport::PaneViewport(uint32_t imageWidth, uint32_t imageHeight, uint32_t clientWidth,
                           uint32_t clientHeight, ZoomLevel level)
    : imageWidth_(imageWidth ? imageWidth : 1),
      imageHeight_(imageHeight ? imageHeight : 1),
      clientWidth_(clientWidth ? clientWidth : 1),
      clientHeight_(clientHeight ? clientHeight : 1),
      level_(level) {
  // The shown sides must be known before the pans are placed from them.
  measure();
  panX_ = placed((double(clientWidth_) - shownWidth_) / 2, clientWidth_, shownWidth_);
  panY_ = placed((double(clientHeight_) - shownHeight_) / 2, clientHeight_, shownHeight_);
}

// Reduced sides are rounded up, as the library rounds its scaled output. Fit
// fills the pane along the image's longer side, and shows an image that
// already fits at actual size.
void PaneViewport::measure() {
  switch (level_) {
    case ZoomLevel::fit: {
      shownWidth_ = imageWidth_;
      shownHeight_ = imageHeight_;
      if (imageWidth_ <= clientWidth_ && imageHeight_ <= clientHeight_) return;
      // Compares the two aspect ratios without dividing, in 64 bits as the products can exceed 32.
      // For 4000 x 3000 in 800 x 800, 3,200,000 beats 2,400,000: the width becomes 800 and the
      // height 600.
      const uint64_t byWidth = uint64_t(imageWidth_) * clientHeight_;
      const uint64_t byHeight = uint64_t(imageHeight_) * clientWidth_;
      if (byWidth >= byHeight) {
        shownWidth_ = clientWidth_;
        shownHeight_ =
            uint32_t((uint64_t(imageHeight_) * clientWidth_ + imageWidth_ / 2) / imageWidth_);
      } else {
        shownHeight_ = clientHeight_;
        shownWidth_ =
            uint32_t((uint64_t(imageWidth_) * clientHeight_ + imageHeight_ / 2) / imageHeight_);
      }
      // A very thin image can round to nothing: 10000 x 1 at width 400 gives height 0, raised to
      // 1.
      if (shownWidth_ == 0) shownWidth_ = 1;
      if (shownHeight_ == 0) shownHeight_ = 1;
      return;
    }
    case ZoomLevel::quarter:
      shownWidth_ = dividedUp(imageWidth_, 4);
      shownHeight_ = dividedUp(imageHeight_, 4);
      return;
    case ZoomLevel::half:
      shownWidth_ = dividedUp(imageWidth_, 2);
      shownHeight_ = dividedUp(imageHeight_, 2);
      return;
    default:
      shownWidth_ = imageWidth_ * magnification();
      shownHeight_ = imageHeight_ * magnification();
      return;
  }
}

uint32_t PaneViewport::magnification() const {
  if (level_ == ZoomLevel::twice) return 2;
  if (level_ == ZoomLevel::fourTimes) return 4;
  return 1;
}

bool PaneViewport::setLevel(ZoomLevel level, int anchorX, int anchorY) {
  if (level == level_) return false;
  // The anchor as a fraction of the shown image, which the new level keeps
  // under the anchor.
  const double fractionX = (anchorX - panX_) / double(shownWidth_);
  const double fractionY = (anchorY - panY_) / double(shownHeight_);
  level_ = level;
  measure();
  place(fractionX, fractionY, anchorX, anchorY);
  return true;
}

void PaneViewport::place(double fractionX, double fractionY, int anchorX, int anchorY) {
  // With client width 400, pan -300 and anchor 200, a 1000-wide image has fraction 0.5; shown 2000
  // wide, its pan becomes 200 - 1000 = -800.
  panX_ = placed(anchorX - fractionX * shownWidth_, clientWidth_, shownWidth_);
  panY_ = placed(anchorY - fractionY * shownHeight_, clientHeight_, shownHeight_);
}

// Fit takes its place among the fixed levels by its scale: a step goes to the
// nearest level that is larger (or smaller) than the current one.
double PaneViewport::scaleOf(ZoomLevel level) const {
  if (level != ZoomLevel::fit) return storedZoomPercent(level) / 100.0;
  const double byWidth = double(clientWidth_) / imageWidth_;
  const double byHeight = double(clientHeight_) / imageHeight_;
  const double scale = byWidth < byHeight ? byWidth : byHeight;
  // Capped at 1 because measure never enlarges for Fit.
  return scale < 1 ? scale : 1;
}

bool PaneViewport::step(bool in, int anchorX, int anchorY) {
  const double current = scaleOf(level_);
  bool found = false;
  ZoomLevel chosen = level_;
  for (const LevelRow& row : levelRows) {
    const double scale = scaleOf(row.level);
    // Levels of equal scale are passed over, so a step always changes the scale. With Fit at 0.3,
    // stepping in picks half and stepping out picks quarter.
    if (in ? scale <= current : scale >= current) continue;
    // The strict comparison keeps the earlier row on a tie: from half, a Fit of scale 1 is chosen
    // before actual.
    if (!found || (in ? scale < scaleOf(chosen) : scale > scaleOf(chosen))) chosen = row.level;
    found = true;
  }
  return found && setLevel(chosen, anchorX, anchorY);
}

bool PaneViewport::stepIn(int anchorX, int anchorY) { return step(true, anchorX, anchorY); }
bool PaneViewport::stepOut(int anchorX, int anchorY) { return step(false, anchorX, anchorY); }

void PaneViewport::resizeClient(uint32_t clientWidth, uint32_t clientHeight) {
  // Taken before the client size changes, since the old centre is needed; Fit may then also change
  // the shown size.
  const double fractionX = (clientWidth_ / 2.0 - panX_) / double(shownWidth_);
  const double fractionY = (clientHeight_ / 2.0 - panY_) / double(shownHeight_);
  clientWidth_ = clientWidth ? clientWidth : 1;
  clientHeight_ = clientHeight ? clientHeight : 1;
  measure();
  place(fractionX, fractionY, int(clientWidth_ / 2), int(clientHeight_ / 2));
}

bool PaneViewport::panBy(int dx, int dy) {
  const int32_t oldX = panX_, oldY = panY_;
  panX_ = placed(double(panX_) + dx, clientWidth_, shownWidth_);
  panY_ = placed(double(panY_) + dy, clientHeight_, shownHeight_);
  // Compared after clamping, so a drag against an edge, or of an image that is centred, reports no
  // move.
  return panX_ != oldX || panY_ != oldY;
}

PaneViewport::Span PaneViewport::visibleImage() const {
  const int64_t m = magnification();
  auto clampSide = [](int64_t value, uint32_t side) {
    return uint32_t(value < 0 ? 0 : value > side ? side : value);
  };
  Span span;
  span.left = clampSide(-int64_t(panX_) / m, imageWidth_);
  span.top = clampSide(-int64_t(panY_) / m, imageHeight_);
  // Rounded up so that a partly visible last pixel counts: at magnification 4, pan -10 and client
  // 100, left is 10 / 4 = 2 and right is 113 / 4 = 28. The clamp cuts off the empty margins around
  // a small image.
  span.right = clampSide((int64_t(clientWidth_) - panX_ + m - 1) / m, imageWidth_);
  span.bottom = clampSide((int64_t(clientHeight_) - panY_ + m - 1) / m, imageHeight_);
  return span;
}

void PaneViewport::describe(char* text, unsigned size) const {
  if (level_ != ZoomLevel::fit) {
    snprintf(text, size, "Zoom: %d %%", int(storedZoomPercent(level_)));
    return;
  }
  const double percent = 100.0 * shownWidth_ / imageWidth_;
  // Below 1 % a whole number would say too little: 400 shown of 50000 reads 0.8 %.
  if (percent >= 1) {
    snprintf(text, size, "Zoom: Fit (%d %%)", int(percent + 0.5) < 1 ? 1 : int(percent + 0.5));
  } else {
    snprintf(text, size, "Zoom: Fit (%.1f %%)", percent);
  }
}
