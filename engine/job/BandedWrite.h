// A RunWrite whose rows arrive in order from a supplier instead of lying in
// one whole-image buffer, so that a save can fetch the host's pixels band by
// band. With standard Huffman codes and sequential scans the library needs
// only a few rows at a time; with optimised codes or progressive scans it
// keeps the image's coefficients (as it does on the whole-image path too),
// but not the pixels beside them. Smoothing confined to a region blends a
// blurred copy of the whole image, and the smaller file quantises against
// the whole image's statistics: neither is for it, and canWriteInBands says
// which settings are.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"

// Delivers the image's rows top to bottom, `components` (1 or 3) bytes per
// pixel; the pointer stays valid until the next call. Throws an ErrorCode when
// a row cannot be had.
class RowSupplier {
 public:
  virtual ~RowSupplier() = default;
  virtual const uint8_t* nextRow() = 0;
};

bool canWriteInBands(const CompressionSettings& settings);

// Compresses width × height pixels of `components` channels (1 gray, 3 RGB)
// from `rows` into the file at its current position, as RunWrite does (the
// same library parameters, the same metadata blocks, the same file
// destination). Throws the run's ErrorCode on failure.
void writeInBands(const CompressionSettings& settings, const MetadataToWrite& metadata,
                  uint32_t width, uint32_t height, int components, HANDLE file, RowSupplier& rows);
