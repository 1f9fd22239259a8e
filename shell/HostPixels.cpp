/*
 * Describes a whole-image request in the FormatRecord, has the host's advanceState fill a malloc'd
 * block, and returns that block as a PixelBuffer that frees it. A fetch sets planeMap, then calls
 * describeRequest, then transferRequest; the order matters because the row length comes from the
 * rectangle and planes already in the record. All requests share that one record, so a new one
 * overwrites the last, while buffers already returned keep their pixels. The StoredOptions
 * functions reach their record through revertInfo.
 */
#include "shell/HostPixels.h"

#include <stdlib.h>
#include <string.h>

#include "api/HostApi.h"
#include "support/BufferSize.h"

namespace {

FormatRecord* recordOf(const PluginGlobals* globals) { return globals->record(); }

uint32_t imageWidth(const FormatRecord* record) {
  return record->imageSize.h > 0 ? static_cast<uint32_t>(record->imageSize.h) : 0;
}

uint32_t imageHeight(const FormatRecord* record) {
  return record->imageSize.v > 0 ? static_cast<uint32_t>(record->imageSize.v) : 0;
}

// One whole-image request of planes first..last, samples colBytes apart.
void describeRequest(FormatRecord* record, int16_t first, int16_t last, int16_t colBytes) {
  record->data = nullptr;
  record->theRect = HostRect{0, 0, record->imageSize.v, record->imageSize.h};
  record->loPlane = first;
  record->hiPlane = last;
  record->colBytes = colBytes;
  record->planeBytes = 1;
}

// Allocates the request's buffer and lets the host fill it. Throws errNoMemory
// when the buffer cannot be had; answers empty when the host fails or the image
// is empty.
PixelBuffer transferRequest(PluginGlobals* globals) {
  FormatRecord* record = recordOf(globals);
  if (imageWidth(record) == 0 || imageHeight(record) == 0) return PixelBuffer();
  const int32_t rowBytes = ComputeRowBytes(globals);
  record->rowBytes = rowBytes;
  const size_t size = bufferSize(imageHeight(record), static_cast<uint32_t>(rowBytes));
  uint8_t* bytes = static_cast<uint8_t*>(malloc(size));
  if (!bytes) throw errNoMemory;
  // Takes ownership before the host is called, so the early return on a host error frees the
  // block.
  PixelBuffer buffer(bytes, rowBytes);
  record->data = bytes;
  if (record->advanceState() != noErr) return PixelBuffer();
  return buffer;
}

// Each gray sample is written three times: 200 becomes 200, 200, 200, and a row of 100 pixels
// takes 300 bytes.
PixelBuffer expandGrayToRgb(const PixelBuffer& gray, uint32_t width, uint32_t height) {
  // Widened to 64 bits first, so the product cannot wrap before bufferSize sees it.
  const size_t size = bufferSize(height, uint64_t(width) * 3);
  uint8_t* rgb = static_cast<uint8_t*>(malloc(size));
  if (!rgb) throw errNoMemory;
  PixelBuffer expanded(rgb, static_cast<int32_t>(3 * width));
  for (uint32_t y = 0; y < height; y++) {
    const uint8_t* in = gray.bytes() + static_cast<size_t>(y) * gray.rowBytes();
    uint8_t* out = rgb + static_cast<size_t>(y) * expanded.rowBytes();
    for (uint32_t x = 0; x < width; x++, out += 3) out[0] = out[1] = out[2] = in[x];
  }
  return expanded;
}

}  // namespace

// Reads theRect, loPlane and hiPlane, so these must be set first. Planes 0 to 2 at width 100 give
// (3 * 100 * 8 + 7) / 8 = 300.
int32_t ComputeRowBytes(const PluginGlobals* globals) {
  const FormatRecord* record = recordOf(globals);
  const uint32_t channels = static_cast<uint32_t>(record->hiPlane - record->loPlane + 1);
  const uint32_t width = static_cast<uint32_t>(record->theRect.right - record->theRect.left);
  return static_cast<int32_t>((channels * width * 8 + 7) / 8);
}

bool EnsureStoredOptions(PluginGlobals* globals) {
  FormatRecord* record = recordOf(globals);
  // An existing record is left untouched, so the settings saved in it survive.
  if (record->revertInfo) return false;
  record->revertInfo = record->hostNewHdl(sizeof(StoredOptions));
  if (!record->revertInfo || !*record->revertInfo) {
    // Cleared so that a later call does not take the failed handle for an existing record.
    record->revertInfo = nullptr;
    throw errNoMemory;
  }
  // A host's new block may hold anything; the fields that no step sets before
  // they are read (the original's settings, the saved choices) must be 0.
  memset(*record->revertInfo, 0, sizeof(StoredOptions));
  return true;
}

// Dereferences revertInfo unchecked: call it only once the record is known to exist.
StoredOptions* storedOptions(const PluginGlobals* globals) {
  return reinterpret_cast<StoredOptions*>(*recordOf(globals)->revertInfo);
}

PixelBuffer::~PixelBuffer() { free(bytes_); }

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : bytes_(other.bytes_), rowBytes_(other.rowBytes_) {
  // The source gives up the block, so only one destructor frees it.
  other.bytes_ = nullptr;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  // Without this test, a self-move would free the block and then keep its address.
  if (this != &other) {
    free(bytes_);
    bytes_ = other.bytes_;
    rowBytes_ = other.rowBytes_;
    other.bytes_ = nullptr;
  }
  return *this;
}

// Alpha follows the colour planes, so its index is 1 for grayscale and 3 for RGB.
PixelBuffer FetchMaskPlane(PluginGlobals* globals) {
  FormatRecord* record = recordOf(globals);
  int16_t plane;
  if (record->imageMode == plugInModeGrayScale && record->planes >= 2) {
    plane = 1;
  } else if (record->imageMode == plugInModeRGBColor && record->planes >= 4) {
    plane = 3;
  } else {
    return PixelBuffer();
  }
  record->planeMap[plane] = plane;
  describeRequest(record, plane, plane, 1);
  // The mask only confines smoothing: without it the save goes on unconfined.
  try {
    return transferRequest(globals);
  } catch (ErrorCode) {
    return PixelBuffer();
  }
}

PixelBuffer FetchColorPlanes(PluginGlobals* globals) {
  FormatRecord* record = recordOf(globals);
  for (int16_t i = 0; i < 3; i++) record->planeMap[i] = i;
  if (record->imageMode == plugInModeRGBColor) {
    // A colBytes of 3 leaves room for the other two samples, which interleaves the planes as
    // triplets.
    describeRequest(record, 0, 2, 3);
    return transferRequest(globals);
  }
  if (record->imageMode == plugInModeGrayScale) {
    describeRequest(record, 0, 0, 1);
    PixelBuffer gray = transferRequest(globals);
    // An empty buffer has no rows to expand, so it goes back as it is.
    if (!gray) return gray;
    return expandGrayToRgb(gray, imageWidth(record), imageHeight(record));
  }
  return PixelBuffer();
}
