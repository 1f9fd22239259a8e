// Reads a module's property list as a host does: a little-endian block
//   int16 1 | int32 version 0 | int32 count
// followed by `count` properties, each
//   vendor code | key code | int32 id | int32 length | data padded to 4 bytes.
// Four-character codes are little-endian 32-bit numbers ('8BIM' is stored as
// the bytes "MIB8").
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "api/HostApi.h"

constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
         uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}
std::string fourCharText(uint32_t code);

// What a host takes from the property list of a file-format module.
struct PiplInfo {
  uint32_t kind = 0;        // 8BIF for a file-format module
  std::string name;         // as stored, trailing blanks included
  uint32_t version = 0;     // interface version: major in the high half
  std::string entryPoint;   // the export to call (wx86)
  uint8_t modes = 0;        // first byte of `mode`: bit 0x80 >> imageMode per mode it can save
  std::string extension;    // fftE, in reading order
  uint8_t formatFlags = 0;  // first byte of fmtf
  int16_t maxRows = 0;
  int16_t maxColumns = 0;
  int propertyCount = 0;

  bool savesMode(int16_t mode) const { return mode >= 0 && mode < 8 && (modes & (0x80 >> mode)); }
};

// Parses the block. False with a reason when it is cut short, malformed or
// lacks a kind, a name or an entry point.
bool parsePipl(const uint8_t* bytes, size_t size, PiplInfo* info, std::string* error);
