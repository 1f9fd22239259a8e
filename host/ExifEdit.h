// The two edits of an EXIF block that the host makes before a save: the GPS
// directory taken out of it (--strip gps), and the orientation alone kept
// when the rest of EXIF goes (--strip exif), so that a portrait stripped for
// privacy still shows upright.
//
// The payload is the APP1 marker's contents: "Exif\0\0", then a TIFF
// structure: "II" (little-endian) or "MM" (big-endian), 42, the offset of the
// first directory (IFD0); a directory is a u16 count, count entries of 12
// bytes (u16 tag, u16 type, u32 count, u32 value or offset of the value when
// it needs more than 4 bytes) and the u32 offset of the next directory.
// Offsets count from the start of the TIFF structure. IFD0's tag 0x8825
// holds the offset of the GPS directory, its tag 0x0112 the orientation.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

enum class GpsEdit {
  removed,     // the GPS directory was in the block and is gone from the result
  noGps,       // the block has no GPS directory: the result is the block as it was
  unreadable,  // the block's structure cannot be followed: no result
};

// The block without its GPS directory. Every other tag stays where it was, so
// offsets inside maker notes (which cameras write as absolute offsets, and no
// tag describes) stay right: the GPS pointer leaves IFD0 (its later entries
// move up one place) and the GPS directory and every value it points at are
// overwritten with zeros, so that no coordinate stays in the file.
GpsEdit exifWithoutGps(const uint8_t* payload, size_t length, std::vector<uint8_t>* result);

// Sets the image size that the EXIF directory states (PixelXDimension
// 0xA002, PixelYDimension 0xA003; IFD0's tag 0x8769 points at it), in place,
// for the picture a resize has made. Answers how many of the two it set: a
// block without them, or whose structure cannot be followed, stays as it was.
int setExifPixelSize(uint8_t* payload, size_t length, uint32_t width, uint32_t height);

// IFD0's orientation (1 to 8), or 0 when the block has none or cannot be read.
int orientationInExif(const uint8_t* payload, size_t length);

// A minimal EXIF block (32 bytes, big-endian) holding the orientation alone.
std::vector<uint8_t> orientationOnlyExif(int orientation);

// "Rotate 90 CW" and the other names the EXIF standard's values go by, as
// exiftool prints them; "unknown" outside 1 to 8.
const char* orientationName(int orientation);
