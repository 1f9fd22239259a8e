// The quantised coefficients of a JPEG stream in memory, read back with
// jpeg_read_coefficients: for an optimised baseline file they are the very
// blocks a progressive save of the same settings codes, so a progressive size
// can be had from a kept stream without a second compression.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "engine/CodecErrors.h"
#include "engine/CoefficientPlanes.h"

class StreamCoefficients {
 public:
  // Reads every coefficient of the stream, which need not outlive this
  // object. Throws errGeneric for a damaged stream, errNoMemory.
  StreamCoefficients(const uint8_t* stream, size_t bytes);
  StreamCoefficients(const StreamCoefficients&) = delete;
  StreamCoefficients& operator=(const StreamCoefficients&) = delete;

  // Valid while this object lives; the decoder's memory holds the blocks.
  const CoefficientPlanes& planes() const { return planes_; }

 private:
  void pointAtRows(jvirt_barray_ptr* arrays);

  Decompressor decompressor_;
  std::vector<JBLOCKROW> rows_[MAX_COMPONENTS];
  CoefficientPlanes planes_;
};
