/*
 * Turns points and rows of the upright picture into reads of the stored one. The mapping of all
 * orientations sits in one switch; row reading asks it for positions, lets the stored picture fill
 * the caller's buffer and puts mirrored pixels in order. A rescaled picture gets a mapping of its
 * own with the same orientation.
 */
#include "dialog/PaneOrientation.h"

#include <string.h>

// A zero side counts as 1, so that the last column and row in toStored never wrap below zero.
PaneOrientation::PaneOrientation(uint32_t storedWidth, uint32_t storedHeight, uint8_t orientation)
    : storedWidth_(storedWidth ? storedWidth : 1),
      storedHeight_(storedHeight ? storedHeight : 1),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1) {}

// The point must lie inside the upright size. With 4 x 3 stored and orientation 6, upright (0, 0)
// is stored (0, 2).
void PaneOrientation::toStored(uint32_t x, uint32_t y, uint32_t& storedX, uint32_t& storedY) const {
  const uint32_t right = storedWidth_ - 1, bottom = storedHeight_ - 1;
  switch (orientation_) {
    case 2: storedX = right - x, storedY = y; return;
    case 3: storedX = right - x, storedY = bottom - y; return;
    case 4: storedX = x, storedY = bottom - y; return;
    case 5: storedX = y, storedY = x; return;
    case 6: storedX = y, storedY = bottom - x; return;
    case 7: storedX = right - y, storedY = bottom - x; return;
    case 8: storedX = right - y, storedY = x; return;
    default: storedX = x, storedY = y; return;
  }
}

// The constructor takes stored sides: upright 300 x 400 under orientation 6 is stored 400 x 300.
PaneOrientation PaneOrientation::scaledTo(uint32_t uprightWidth, uint32_t uprightHeight) const {
  return transposes() ? PaneOrientation(uprightHeight, uprightWidth, orientation_)
                      : PaneOrientation(uprightWidth, uprightHeight, orientation_);
}

// Upright rows of orientations 1 to 4 are stored rows, read at once and
// reversed where mirrored; the others are stored columns, read a pixel at a
// time.
void OrientedPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const {
  if (!stored_ || count == 0) return;
  uint32_t storedX = 0, storedY = 0;
  if (!orientation_.transposes()) {
    const uint8_t o = orientation_.orientation();
    const bool mirrored = o == 2 || o == 3;
    // Mirrored, the run's last pixel lies leftmost in storage: width 10, x 2 and count 3 read
    // stored 5 to 7, then reverse them.
    orientation_.toStored(mirrored ? x + count - 1 : x, y, storedX, storedY);
    stored_->readRow(storedX, storedY, count, bgrx);
    if (mirrored) {
      for (uint32_t i = 0, j = count - 1; i < j; i++, j--) {
        uint8_t pixel[4];
        memcpy(pixel, bgrx + i * 4, 4);
        memcpy(bgrx + i * 4, bgrx + j * 4, 4);
        memcpy(bgrx + j * 4, pixel, 4);
      }
    }
    return;
  }
  for (uint32_t i = 0; i < count; i++) {
    orientation_.toStored(x + i, y, storedX, storedY);
    stored_->readRow(storedX, storedY, 1, bgrx + size_t(i) * 4);
  }
}
