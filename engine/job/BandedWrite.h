// A RunWrite whose rows arrive in order from a supplier instead of lying in
// one whole-image buffer: with standard Huffman codes and sequential scans the
// library needs only a few rows at a time, so a save can fetch the host's
// pixels band by band and hold rows, not the image. Settings that make the
// library keep the whole image (optimised codes, progressive scans) or that
// blend a blurred copy of the whole image (smoothing confined to a region), or
// that quantise against the whole image's statistics (the smaller file), are
// not for it: canWriteInBands says which are.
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
