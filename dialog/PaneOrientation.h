// The panes show the picture upright, as viewers turn it by its EXIF
// orientation; the document's pixels stay as they are stored. The viewport,
// the pan and the zoom work on the upright picture; this maps its points back
// to the stored rows, for the pixels and for the tiles to render.
#pragma once

#include <stdint.h>

#include <vector>

#include "dialog/PreviewPane.h"

class PaneOrientation {
 public:
  // The stored picture's size and an EXIF orientation 1..8 (anything else is
  // upright).
  PaneOrientation(uint32_t storedWidth, uint32_t storedHeight, uint8_t orientation);

  uint8_t orientation() const { return orientation_; }
  // Orientations 5 to 8 turn rows into columns.
  bool transposes() const { return orientation_ >= 5; }
  uint32_t uprightWidth() const { return transposes() ? storedHeight_ : storedWidth_; }
  uint32_t uprightHeight() const { return transposes() ? storedWidth_ : storedHeight_; }
  // The stored point shown at upright (x, y).
  void toStored(uint32_t x, uint32_t y, uint32_t& storedX, uint32_t& storedY) const;
  // The same orientation for a picture reduced to an upright size.
  PaneOrientation scaledTo(uint32_t uprightWidth, uint32_t uprightHeight) const;

 private:
  uint32_t storedWidth_;
  uint32_t storedHeight_;
  uint8_t orientation_;
};

// A stored picture read upright.
class OrientedPicture : public PanePicture {
 public:
  OrientedPicture(const PanePicture* stored, const PaneOrientation& orientation)
      : stored_(stored), orientation_(orientation) {}
  void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const override;

 private:
  const PanePicture* stored_;
  PaneOrientation orientation_;
};
