#include "host/PixelTransfer.h"

#include <string.h>

#include <utility>

namespace {

// A 32-bit process holds no buffer beyond 2 GB; no offset may reach that far.
constexpr uint64_t largestExtent = 0x7FFFFFFF;

struct Axis {
  uint64_t stride;
  uint64_t count;
};

int documentChannel(const PixelTransfer& transfer, int plane) {
  return plane < 16 ? transfer.planeMap[plane] : plane;
}

std::string checkRect(const HostRect& rect, int32_t width, int32_t height) {
  if (rect.top < 0 || rect.left < 0 || rect.bottom > height || rect.right > width)
    return "the rectangle lies outside the document";
  if (rect.bottom <= rect.top || rect.right <= rect.left) return "the rectangle is empty";
  return {};
}

std::string checkPlanes(const PixelTransfer& transfer, int channels) {
  if (transfer.loPlane < 0 || transfer.hiPlane < transfer.loPlane || transfer.hiPlane >= channels)
    return "planes " + std::to_string(transfer.loPlane) + ".." + std::to_string(transfer.hiPlane) +
           " are not within the document's " + std::to_string(channels) + " channels";
  for (int plane = transfer.loPlane; plane <= transfer.hiPlane; plane++) {
    const int channel = documentChannel(transfer, plane);
    if (channel < 0 || channel >= channels)
      return "planeMap sends plane " + std::to_string(plane) + " to channel " +
             std::to_string(channel) + ", which the document does not have";
  }
  return {};
}

// Every sample has its own byte when each stride, taken from the smallest up,
// steps over everything the smaller axes span. That admits interleaved,
// planar and padded layouts and refuses any that would overlap.
std::string checkLayout(const PixelTransfer& transfer) {
  const int64_t strides[3] = {transfer.planeBytes, transfer.colBytes, transfer.rowBytes};
  const uint64_t counts[3] = {uint64_t(transfer.hiPlane - transfer.loPlane + 1),
                              uint64_t(transfer.rect.right - transfer.rect.left),
                              uint64_t(transfer.rect.bottom - transfer.rect.top)};
  static const char* const names[3] = {"planeBytes", "colBytes", "rowBytes"};
  Axis axes[3];
  int used = 0;
  for (int i = 0; i < 3; i++) {
    if (counts[i] == 1) continue;  // a stride that is never taken cannot overlap anything
    if (strides[i] <= 0) return std::string(names[i]) + " must be positive";
    axes[used++] = {uint64_t(strides[i]), counts[i]};
  }
  // Three axes at most: an insertion sort by stride.
  for (int i = 1; i < used; i++)
    for (int j = i; j > 0 && axes[j].stride < axes[j - 1].stride; j--)
      std::swap(axes[j], axes[j - 1]);
  uint64_t span = 0;  // the offset of the last sample along the axes so far
  for (int i = 0; i < used; i++) {
    if (axes[i].stride <= span) return "the layout puts two samples into one byte";
    span += axes[i].stride * (axes[i].count - 1);
    if (span >= largestExtent) return "the layout reaches beyond 2 GB";
  }
  return {};
}

// Calls visit(offset in the buffer, channel, x, y) for every sample of rows
// top..bottom - 1 of the rectangle.
template <typename Visit>
void forEachSample(const PixelTransfer& transfer, int32_t top, int32_t bottom, Visit visit) {
  for (int32_t y = top; y < bottom; y++) {
    const uint32_t rowOffset = uint32_t(y - transfer.rect.top) * uint32_t(transfer.rowBytes);
    for (int32_t x = transfer.rect.left; x < transfer.rect.right; x++) {
      const uint32_t pixelOffset =
          rowOffset + uint32_t(x - transfer.rect.left) * uint32_t(transfer.colBytes);
      for (int plane = transfer.loPlane; plane <= transfer.hiPlane; plane++) {
        const uint32_t offset =
            pixelOffset + uint32_t(plane - transfer.loPlane) * uint32_t(transfer.planeBytes);
        visit(offset, documentChannel(transfer, plane), x, y);
      }
    }
  }
}

// Whether each row of the buffer holds the document's own bytes of that row:
// all its channels, in order, interleaved as the document keeps them. Such
// rows are copied whole, not a sample at a time.
bool rowsAsTheDocumentHas(const PixelTransfer& transfer, int channels) {
  const int planes = transfer.hiPlane - transfer.loPlane + 1;
  if (planes != channels || transfer.colBytes != planes || (planes > 1 && transfer.planeBytes != 1))
    return false;
  for (int plane = transfer.loPlane; plane <= transfer.hiPlane; plane++)
    if (documentChannel(transfer, plane) != plane - transfer.loPlane) return false;
  return true;
}

// Calls copy(offset in the buffer, x, y, bytes) for each of rows top..bottom - 1.
template <typename CopyRow>
void forEachRow(const PixelTransfer& transfer, int channels, int32_t top, int32_t bottom,
                CopyRow copy) {
  const size_t bytes = size_t(transfer.rect.right - transfer.rect.left) * size_t(channels);
  for (int32_t y = top; y < bottom; y++)
    copy(uint32_t(y - transfer.rect.top) * uint32_t(transfer.rowBytes), transfer.rect.left, y,
         bytes);
}

// Copies rows top..bottom - 1 of a checked transfer into the buffer; at(x, y)
// is the document's pixel.
template <typename PixelAt>
void copyRowsOut(const PixelTransfer& transfer, int channels, int32_t top, int32_t bottom,
                 PixelAt at, uint8_t* data) {
  if (rowsAsTheDocumentHas(transfer, channels)) {
    forEachRow(transfer, channels, top, bottom,
               [&](uint32_t offset, int32_t x, int32_t y, size_t n) {
                 memcpy(data + offset, at(x, y), n);
               });
    return;
  }
  forEachSample(transfer, top, bottom, [&](uint32_t offset, int channel, int32_t x, int32_t y) {
    data[offset] = at(x, y)[channel];
  });
}

// The rows a band of a document outside memory reads at most at once.
constexpr size_t outsideBandBytes = 1 << 20;

// A document whose rows stay outside memory: whole rows laid out as it keeps
// them are read straight into the buffer, anything else a band at a time
// through the rows' own reused buffer.
std::string copyOutsideRows(const Document& document, const PixelTransfer& transfer,
                            uint8_t* data) {
  OutsideRows& rows = *document.outsideRows();
  const size_t rowBytes = size_t(document.width()) * size_t(document.channels());
  const HostRect& rect = transfer.rect;
  const int32_t count = rect.bottom - rect.top;
  std::string error;
  if (rowsAsTheDocumentHas(transfer, document.channels()) && rect.left == 0 &&
      rect.right == document.width() && (count == 1 || size_t(transfer.rowBytes) == rowBytes))
    return rows.read(rect.top, count, data, &error) ? std::string() : error;
  const int32_t bandRows = rowBytes >= outsideBandBytes ? 1 : int32_t(outsideBandBytes / rowBytes);
  for (int32_t top = rect.top; top < rect.bottom; top += bandRows) {
    const int32_t bottom = rect.bottom - top < bandRows ? rect.bottom : top + bandRows;
    const uint8_t* band = rows.band(top, bottom - top, rowBytes, &error);
    if (!band) return error;
    copyRowsOut(
        transfer, document.channels(), top, bottom,
        [&](int32_t x, int32_t y) {
          return band + size_t(y - top) * rowBytes + size_t(x) * size_t(document.channels());
        },
        data);
  }
  return {};
}

}  // namespace

PixelTransfer transferOf(const FormatRecord& record) {
  PixelTransfer transfer;
  transfer.rect = record.theRect;
  transfer.loPlane = record.loPlane;
  transfer.hiPlane = record.hiPlane;
  transfer.colBytes = record.colBytes;
  transfer.rowBytes = record.rowBytes;
  transfer.planeBytes = record.planeBytes;
  memcpy(transfer.planeMap, record.planeMap, sizeof transfer.planeMap);
  return transfer;
}

std::string checkTransfer(const PixelTransfer& transfer, int32_t width, int32_t height,
                          int channels) {
  std::string verdict = checkRect(transfer.rect, width, height);
  if (verdict.empty()) verdict = checkPlanes(transfer, channels);
  if (verdict.empty()) verdict = checkLayout(transfer);
  return verdict;
}

uint32_t transferExtent(const PixelTransfer& transfer) {
  // Strides of axes with one step do not count: they may be anything.
  uint64_t last = 0;
  const int64_t strides[3] = {transfer.planeBytes, transfer.colBytes, transfer.rowBytes};
  const uint64_t counts[3] = {uint64_t(transfer.hiPlane - transfer.loPlane + 1),
                              uint64_t(transfer.rect.right - transfer.rect.left),
                              uint64_t(transfer.rect.bottom - transfer.rect.top)};
  for (int i = 0; i < 3; i++)
    if (counts[i] > 1) last += uint64_t(strides[i]) * (counts[i] - 1);
  return uint32_t(last + 1);
}

std::string copyDocumentToBuffer(const Document& document, const PixelTransfer& transfer,
                                 uint8_t* data) {
  if (!data) return "the module's buffer is null";
  std::string verdict =
      checkTransfer(transfer, document.width(), document.height(), document.channels());
  if (!verdict.empty()) return verdict;
  if (document.outsideRows()) return copyOutsideRows(document, transfer, data);
  copyRowsOut(
      transfer, document.channels(), transfer.rect.top, transfer.rect.bottom,
      [&](int32_t x, int32_t y) { return document.pixel(x, y); }, data);
  return {};
}

std::string copyBufferToDocument(const uint8_t* data, const PixelTransfer& transfer,
                                 Document* document) {
  if (!data) return "the module's buffer is null";
  std::string verdict =
      checkTransfer(transfer, document->width(), document->height(), document->channels());
  if (!verdict.empty()) return verdict;
  if (!document->samples()) return "the document's rows are not held in memory";
  if (rowsAsTheDocumentHas(transfer, document->channels())) {
    forEachRow(transfer, document->channels(), transfer.rect.top, transfer.rect.bottom,
               [&](uint32_t offset, int32_t x, int32_t y, size_t n) {
                 memcpy(document->pixel(x, y), data + offset, n);
               });
    return {};
  }
  forEachSample(transfer, transfer.rect.top, transfer.rect.bottom,
                [&](uint32_t offset, int channel, int32_t x, int32_t y) {
                  document->pixel(x, y)[channel] = data[offset];
                });
  return {};
}
