// The one owner of what both preview panes show of the image: the zoom level
// and where the image lies in the panes' client areas. Both panes have the
// same client size, so one place serves both, and they always show the same
// part at the same level.
#pragma once

#include <stdint.h>

// Fit shows the whole image in the pane, never enlarged; the others are fixed
// scales. In the order the wheel steps through them.
enum class ZoomLevel : uint8_t { fit, quarter, half, actual, twice, fourTimes };

// The level as the registry keeps it: its percentage, 0 for Fit. Any other
// number reads as 100 %.
int32_t storedZoomPercent(ZoomLevel level);
ZoomLevel zoomLevelFromStored(int32_t percent);

class PaneViewport {
 public:
  // Opens centred on the image.
  PaneViewport(uint32_t imageWidth, uint32_t imageHeight, uint32_t clientWidth,
               uint32_t clientHeight, ZoomLevel level);

  ZoomLevel level() const { return level_; }
  uint32_t imageWidth() const { return imageWidth_; }
  uint32_t imageHeight() const { return imageHeight_; }
  uint32_t clientWidth() const { return clientWidth_; }
  uint32_t clientHeight() const { return clientHeight_; }
  // The image's size on the screen at this level.
  uint32_t shownWidth() const { return shownWidth_; }
  uint32_t shownHeight() const { return shownHeight_; }
  // Whether the panes show a reduced picture (below actual size) rather than
  // the image's own pixels.
  bool reduced() const { return shownWidth_ < imageWidth_ || shownHeight_ < imageHeight_; }
  // Screen pixels per image pixel when not reduced: 1, 2 or 4.
  uint32_t magnification() const;
  // Where the shown image's top-left corner lies in the client areas.
  int32_t panX() const { return panX_; }
  int32_t panY() const { return panY_; }
  // Whether the shown image is larger than the pane in either direction.
  bool pans() const { return shownWidth_ > clientWidth_ || shownHeight_ > clientHeight_; }

  // Each keeps the image point under client position (anchorX, anchorY) in
  // place as far as the image's edges allow; true when the level changed.
  bool setLevel(ZoomLevel level, int anchorX, int anchorY);
  bool stepIn(int anchorX, int anchorY);
  bool stepOut(int anchorX, int anchorY);
  // The panes' new client size; the image point at the old centre stays at
  // the centre as far as the image's edges allow.
  void resizeClient(uint32_t clientWidth, uint32_t clientHeight);
  // Moves the image by (dx, dy) within its edges; true when it moved.
  bool panBy(int dx, int dy);

  // The image's pixels that the panes show, [left, right) × [top, bottom),
  // when not reduced.
  struct Span {
    uint32_t left, top, right, bottom;
  };
  Span visibleImage() const;

  // The level for the panes' label, e.g. "Zoom: 100 %" or "Zoom: Fit (12 %)".
  void describe(char* text, unsigned size) const;

 private:
  void measure();
  double scaleOf(ZoomLevel level) const;
  bool step(bool in, int anchorX, int anchorY);
  void place(double centreX, double centreY, int anchorX, int anchorY);

  uint32_t imageWidth_;
  uint32_t imageHeight_;
  uint32_t clientWidth_;
  uint32_t clientHeight_;
  ZoomLevel level_;
  uint32_t shownWidth_ = 0;
  uint32_t shownHeight_ = 0;
  int32_t panX_ = 0;
  int32_t panY_ = 0;
};
