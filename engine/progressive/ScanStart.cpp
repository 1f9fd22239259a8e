#include "engine/progressive/ScanStart.h"

#include <string.h>

namespace {

constexpr uint8_t markerPrefix = 0xFF;
constexpr uint8_t startOfScan = 0xDA;

// Markers that stand alone, without a length: SOI, EOI, RST0 to RST7, TEM.
bool standsAlone(uint8_t code) {
  return code == 0xD8 || code == 0xD9 || (code >= 0xD0 && code <= 0xD7) || code == 0x01;
}

}  // namespace

void ScanStart::read(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count && !found_) {
    if (state_ == State::coded) {
      // Most of a stream is coded data: jump to its next 0xFF.
      const void* next = memchr(bytes + i, markerPrefix, count - i);
      const size_t skipped =
          next ? size_t(static_cast<const uint8_t*>(next) - (bytes + i)) : count - i;
      i += skipped;
      position_ += skipped;
      if (i == count) break;
    } else if (state_ == State::segment) {
      const size_t skipped = remaining_ < count - i ? remaining_ : count - i;
      i += skipped;
      position_ += skipped;
      remaining_ -= uint32_t(skipped);
      if (remaining_ == 0) state_ = inScanHeader_ ? State::coded : State::marker;
      continue;
    }
    step(bytes[i]);
    i++;
    position_++;
  }
}

void ScanStart::step(uint8_t byte) {
  switch (state_) {
    case State::marker:
      // Fill bytes (0xFF) may come before a marker's code.
      if (byte == markerPrefix) state_ = State::code;
      break;
    case State::code:
      if (byte != markerPrefix) markerCode(byte);
      break;
    case State::length1:
      remaining_ = uint32_t(byte) << 8;
      state_ = State::length2;
      break;
    case State::length2:
      remaining_ |= byte;
      // The length counts its own two bytes.
      remaining_ = remaining_ >= 2 ? remaining_ - 2 : 0;
      state_ = remaining_ ? State::segment : (inScanHeader_ ? State::coded : State::marker);
      break;
    case State::coded:
    case State::codedFF: codedByte(byte); break;
    case State::segment: break;
  }
}

void ScanStart::markerCode(uint8_t code) {
  inScanHeader_ = code == startOfScan;
  if (inScanHeader_) scansSeen_++;
  state_ = standsAlone(code) ? State::marker : State::length1;
}

void ScanStart::codedByte(uint8_t byte) {
  if (state_ == State::coded) {
    state_ = State::codedFF;  // only ever reached on 0xFF
    return;
  }
  // A stuffed zero or a restart marker: still the scan's data.
  if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) {
    state_ = State::coded;
    return;
  }
  if (byte == markerPrefix) return;
  // A marker: the scan's data ended at its 0xFF, one byte back.
  if (scansSeen_ == scansBefore_) {
    found_ = true;
    offset_ = position_ - 1;
    return;
  }
  markerCode(byte);
}
