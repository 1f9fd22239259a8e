// The print resolution a JPEG file states in its JFIF marker, as the file
// holds it: read from an opened file, written into a saved one.
#pragma once

#include <stdint.h>

// unit 0: no unit, x and y give only the pixels' aspect (the library writes
// 0, 1 x 1 by default); 1 dots per inch; 2 dots per centimetre. JFIF keeps
// each density in 16 bits; 0 is no density.
struct PrintDensity {
  uint8_t unit = 0;
  uint16_t x = 1;
  uint16_t y = 1;

  bool operator==(const PrintDensity& other) const {
    return unit == other.unit && x == other.x && y == other.y;
  }
};
