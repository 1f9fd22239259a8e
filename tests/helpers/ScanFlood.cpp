#include "helpers/ScanFlood.h"

#include <stddef.h>

#include "helpers/JpegEncode.h"

namespace {

constexpr uint8_t startOfScan = 0xDA;
constexpr uint8_t progressiveFrame = 0xC2;

// Where each marker of a kind begins. In coded data a 0xFF byte is always
// followed by 0x00 or a restart marker, so a match is a real marker.
std::vector<size_t> markersOf(const std::vector<uint8_t>& bytes, uint8_t marker) {
  std::vector<size_t> found;
  for (size_t i = 0; i + 1 < bytes.size(); i++) {
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) found.push_back(i);
  }
  return found;
}

void putBigEndian16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value >> 8);
  at[1] = uint8_t(value & 0xFF);
}

}  // namespace

int scanCount(const std::vector<uint8_t>& bytes) {
  return static_cast<int>(markersOf(bytes, startOfScan).size());
}

std::vector<uint8_t> progressiveWithScans(int scans, uint16_t declaredWidth,
                                          uint16_t declaredHeight) {
  std::vector<uint8_t> pixels(16 * 16);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 5);
  std::vector<uint8_t> bytes =
      encodeJpeg({pixels.data(), 16, 16, 16, 1}, {75, 0, false, true, true});
  const std::vector<size_t> scanStarts = markersOf(bytes, startOfScan);
  if (scanStarts.empty() || bytes.size() < 2) return {};
  // The header of the last scan: the marker, its length and what it counts.
  const size_t last = scanStarts.back();
  const size_t headerLength = 2 + (size_t(bytes[last + 2]) << 8 | bytes[last + 3]);
  const std::vector<uint8_t> header(bytes.begin() + last, bytes.begin() + last + headerLength);
  std::vector<uint8_t> extra;
  for (int i = int(scanStarts.size()); i < scans; i++) {
    extra.insert(extra.end(), header.begin(), header.end());
  }
  // Before the end-of-image marker, the file's last two bytes.
  bytes.insert(bytes.end() - 2, extra.begin(), extra.end());

  if (declaredWidth != 0 && declaredHeight != 0) {
    const std::vector<size_t> frames = markersOf(bytes, progressiveFrame);
    if (frames.empty()) return {};
    // Frame header: marker, length, precision, height, width.
    putBigEndian16(&bytes[frames[0] + 5], declaredHeight);
    putBigEndian16(&bytes[frames[0] + 7], declaredWidth);
  }
  return bytes;
}
