// One pixel transfer between a document and a module's buffer, as the
// FormatRecord describes it: planes loPlane..hiPlane of theRect, samples of a
// pixel planeBytes apart, pixels colBytes apart, rows rowBytes apart. Plane p
// of the request is document channel planeMap[p] (identity beyond the map).
#pragma once

#include <stdint.h>

#include <string>

#include "api/HostApi.h"
#include "host/Document.h"

struct PixelTransfer {
  HostRect rect;
  int loPlane;
  int hiPlane;
  int32_t colBytes;
  int32_t rowBytes;
  int32_t planeBytes;
  int16_t planeMap[16];
};

// The transfer that a FormatRecord describes now.
PixelTransfer transferOf(const FormatRecord& record);

// Empty when the transfer fits a document of that size and channel count and
// its layout gives every sample its own byte within 2 GB; else why not.
std::string checkTransfer(const PixelTransfer& transfer, int32_t width, int32_t height,
                          int channels);

// The bytes from the first to the last sample of a checked transfer, plus one.
uint32_t transferExtent(const PixelTransfer& transfer);

// Both copy only after checkTransfer has accepted the transfer; they answer
// its verdict and touch nothing when it refuses.
std::string copyDocumentToBuffer(const Document& document, const PixelTransfer& transfer,
                                 uint8_t* data);
std::string copyBufferToDocument(const uint8_t* data, const PixelTransfer& transfer,
                                 Document* document);
