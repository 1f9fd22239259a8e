// The colours a document with an alpha channel can be flattened onto before
// it is saved, since a JPEG file keeps no transparency. Entry 0 flattens
// nothing: the colours under transparent pixels are saved as they are. The
// entries' numbers are what the document's stored record and the registry
// keep, so they never change; the colours are those of the host program's
// --background names.
#pragma once

#include <stdint.h>

struct BackgroundColour {
  const char* name;  // as the dialog lists it
  const char* word;  // in a sentence: "flattened onto white"
  uint8_t rgb[3];
};

constexpr uint8_t keepColoursUnder = 0;
constexpr uint8_t backgroundCount = 7;

// The entry of that number; numbers past the end read as entry 0.
const BackgroundColour& backgroundColour(uint8_t choice);
// A stored number made an entry's: anything past the end is 0.
uint8_t validBackground(int32_t stored);
// The colour under a grayscale document: the colour's gray,
// 0.299 R + 0.587 G + 0.114 B, rounded, in all three bytes.
void grayBackground(const uint8_t rgb[3], uint8_t gray[3]);
