// The quantised coefficients of a JPEG stream in memory, read back with
// jpeg_read_coefficients: for an optimised baseline file they are the very
// blocks a progressive save of the same settings codes, so a progressive size
// can be had from a kept stream without a second compression.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <vector>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CoefficientPlanes.h"

class StreamCoefficients {
 public:
  // Reads every coefficient of the stream, which need not outlive this
  // object. Throws errGeneric for a damaged stream, errNoMemory, and
  // errUserCanceled once `abandoned` (if given) is non-zero, checked before
  // every row of blocks.
  StreamCoefficients(const uint8_t* stream, size_t bytes, const volatile LONG* abandoned = nullptr);
  StreamCoefficients(const StreamCoefficients&) = delete;
  StreamCoefficients& operator=(const StreamCoefficients&) = delete;

  // Valid while this object lives; the decoder's memory holds the blocks.
  const CoefficientPlanes& planes() const { return planes_; }

 private:
  static void checkAbandoned(j_common_ptr cinfo);
  void pointAtRows(jvirt_barray_ptr* arrays);

  // The library calls its progress monitor before each row of blocks it
  // reads (jdtrans.c's jpeg_read_coefficients). Declared first: it outlives
  // the decompressor.
  struct ReadProgress {
    jpeg_progress_mgr pub;
    const volatile LONG* abandoned;
  } progress_;
  Decompressor decompressor_;
  std::vector<JBLOCKROW> rows_[MAX_COMPONENTS];
  CoefficientPlanes planes_;
};
