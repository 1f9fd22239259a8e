#include "engine/preview/ScanSelection.h"

#include <string.h>

#include <new>

#include "support/ErrorCodes.h"

namespace {

constexpr uint8_t markerSoi = 0xD8, markerEoi = 0xD9, markerSos = 0xDA, markerSof2 = 0xC2;

// SOF0 to SOF15 less DHT (C4), JPG (C8) and DAC (CC): the frame headers.
bool isFrameHeader(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Inside entropy-coded data a 0xFF byte is followed by a stuffed 0 or by a
// restart marker (D0 to D7); anything else ends the scan (ITU T.81, B.1.1.5).
size_t entropyDataEnd(const uint8_t* data, size_t size, size_t at) {
  while (at + 1 < size) {
    const void* found = memchr(data + at, 0xFF, size - at - 1);
    if (!found) return size;
    at = size_t(static_cast<const uint8_t*>(found) - data);
    const uint8_t next = data[at + 1];
    if (next != 0 && (next < 0xD0 || next > 0xD7)) return at;
    at += 2;
  }
  return size;
}

class ScanFilter {
 public:
  ScanFilter(const uint8_t* data, size_t size, const int* unused, size_t unusedCount,
             std::vector<uint8_t>& out)
      : data_(data), size_(size), unused_(unused), unusedCount_(unusedCount), out_(out) {}

  bool run() {
    if (size_ < 2 || data_[0] != 0xFF || data_[1] != markerSoi) return false;
    keep(0, 2);
    size_t at = 2;
    while (at + 1 < size_ && data_[at] == 0xFF) {
      while (at + 1 < size_ && data_[at + 1] == 0xFF) at++;  // fill bytes
      if (at + 1 >= size_) return false;
      const uint8_t marker = data_[at + 1];
      if (marker == markerEoi) {
        keep(at, 2);
        return progressive_;
      }
      if (!segment(marker, at)) return false;
    }
    return false;
  }

 private:
  // Copies or drops the segment at `at` (and, for a scan, its data); moves `at` past them.
  bool segment(uint8_t marker, size_t& at) {
    if (at + 4 > size_) return false;
    const size_t length = size_t(data_[at + 2]) << 8 | data_[at + 3];
    if (length < 2 || length > size_ - at - 2) return false;
    const size_t end = at + 2 + length;
    if (isFrameHeader(marker)) {
      if (marker != markerSof2) return false;
      progressive_ = true;
    }
    if (marker != markerSos) {
      keep(at, end - at);
      at = end;
      return true;
    }
    if (!progressive_) return false;
    const size_t dataEnd = entropyDataEnd(data_, size_, end);
    if (!dropsScan(at + 4, length - 2)) keep(at, dataEnd - at);
    at = dataEnd;
    return true;
  }

  // The scan header's body: Ns, Ns pairs of (id, tables), then Ss, Se, Ah/Al.
  bool dropsScan(size_t body, size_t bodyLength) const {
    const size_t components = bodyLength ? data_[body] : 0;
    if (components != 1 || bodyLength < 1 + 2 * components + 3) return false;
    const uint8_t spectralStart = data_[body + 1 + 2 * components];
    return spectralStart > 0 && isUnused(data_[body + 1]);
  }

  bool isUnused(int id) const {
    for (size_t i = 0; i < unusedCount_; i++) {
      if (unused_[i] == id) return true;
    }
    return false;
  }

  void keep(size_t at, size_t count) {
    try {
      out_.insert(out_.end(), data_ + at, data_ + at + count);
    } catch (const std::bad_alloc&) {
      throw errNoMemory;
    }
  }

  const uint8_t* data_;
  size_t size_;
  const int* unused_;
  size_t unusedCount_;
  std::vector<uint8_t>& out_;
  bool progressive_ = false;
};

}  // namespace

bool withoutAcScansOf(const uint8_t* data, size_t size, const int* unused, size_t unusedCount,
                      std::vector<uint8_t>& out) {
  out.clear();
  return ScanFilter(data, size, unused, unusedCount, out).run();
}
