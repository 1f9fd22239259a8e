// What a document's metadata says about showing it, as viewers read it: the
// EXIF orientation (how the stored rows turn into the upright picture) and the
// colour profile the numbers are in. Both read the record of api/HostApi.h and
// never fail: a record without them, or with damaged ones, reads as upright
// and unprofiled.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The EXIF orientation tag (0x0112) of IFD0 in the record's first EXIF entry:
// 1 upright, 2 mirrored left to right, 3 turned 180 degrees, 4 mirrored top to
// bottom, 5 mirrored along the main diagonal, 6 to be turned 90 degrees
// clockwise, 7 mirrored along the other diagonal, 8 to be turned 90 degrees
// anticlockwise. 1 when absent or out of range.
uint8_t exifOrientation(const uint8_t* record, size_t recordBytes);

// The record's ICC profile, or null (length 0) when it has none.
struct ProfileBytes {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
};
ProfileBytes iccProfileOf(const uint8_t* record, size_t recordBytes);
