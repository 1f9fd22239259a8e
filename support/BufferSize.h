// The one size rule of the module: every buffer size and every reported image
// size is formed in 64 bits from its factors and checked against what it must
// fit, so that no size wraps around on its way to malloc or to a host field.
//
// Which form to use:
//  - bufferSize: sizing an allocation in code that reports failures by throwing
//    (the engine, the dialog's bitmaps and tiles); a size that cannot be had is
//    errNoMemory, never a short buffer.
//  - bufferSizeOrZero: sizing an allocation where failure is an answer, not an
//    exception (the host pixel fetches, which report "none").
//  - clampedSize: a size that is only reported, never allocated (rawSize, the
//    host's maxDataBytes): the largest value the field holds when it is larger.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "support/ErrorCodes.h"

// rows × bytesPerRow when the product fits in a size_t; false otherwise.
inline bool sizeFits(uint64_t rows, uint64_t bytesPerRow, size_t* size) {
  if (bytesPerRow != 0 && rows > UINT64_MAX / bytesPerRow) return false;
  const uint64_t product = rows * bytesPerRow;
  if (product > SIZE_MAX) return false;
  *size = static_cast<size_t>(product);
  return true;
}

// rows × bytesPerRow; throws errNoMemory when it does not fit.
inline size_t bufferSize(uint64_t rows, uint64_t bytesPerRow) {
  size_t size = 0;
  if (!sizeFits(rows, bytesPerRow, &size)) throw errNoMemory;
  return size;
}

// rows × bytesPerRow, or 0 when it does not fit.
inline size_t bufferSizeOrZero(uint64_t rows, uint64_t bytesPerRow) {
  size_t size = 0;
  return sizeFits(rows, bytesPerRow, &size) ? size : 0;
}

// a × b × c, or limit when the product exceeds it. Factors are at most 32 bits,
// so the first product cannot wrap; the second is checked before it is formed.
inline uint64_t clampedSize(uint32_t a, uint32_t b, uint32_t c, uint64_t limit) {
  const uint64_t ab = uint64_t(a) * b;
  if (c != 0 && ab > limit / c) return limit;
  const uint64_t product = ab * c;
  return product > limit ? limit : product;
}
