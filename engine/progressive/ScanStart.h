// Finds, in a JPEG stream read piece by piece as a compressor writes it, the
// offset at which a given scan begins: the first marker after the entropy-
// coded data of the scans before it (a scan's own tables come before its SOS
// marker, so they belong to it). Only the stream's format is read: marker
// segments are skipped by their lengths, and in coded data 0xFF is followed
// by a stuffed zero or a restart marker unless a marker begins there
// (Rec. ITU-T T.81, B.1.1.5 and B.1.1.2).
#pragma once

#include <stddef.h>
#include <stdint.h>

class ScanStart {
 public:
  // The start of scan `scan` (0 for the first): 0 when scan is 0, otherwise
  // where the first marker after scan - 1 scans' data stands.
  explicit ScanStart(unsigned scan) : scansBefore_(scan), found_(scan == 0) {}

  // The next `count` bytes of the stream.
  void read(const uint8_t* bytes, size_t count);

  bool found() const { return found_; }
  uint64_t offset() const { return offset_; }

 private:
  enum class State : uint8_t { marker, code, length1, length2, segment, coded, codedFF };
  void step(uint8_t byte);
  void markerCode(uint8_t code);
  void codedByte(uint8_t byte);

  unsigned scansBefore_;
  unsigned scansSeen_ = 0;
  bool found_;
  bool inScanHeader_ = false;
  State state_ = State::marker;
  uint32_t remaining_ = 0;  // of the segment being skipped
  uint64_t position_ = 0;   // of the next byte read
  uint64_t offset_ = 0;
};
