// A cap on the scans of one decompression. A progressive file may carry any
// number of scans and the library decodes each over the whole image, so a small
// file of empty scans can keep a decoder busy for as long as it likes; nothing
// can cancel a read. The cap stops such a file at the start of the scan past
// it, before that scan's work, through the library's progress monitor.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// Real progressive files carry about ten scans, unusual scripts a few dozen;
// 256 is four components with each of the 64 coefficients in a scan of its own,
// the finest split a script can make without successive approximation.
constexpr int largestScanCount = 256;

// The progress monitor that enforces the cap. It must outlive every call of
// the decompressor it is installed in.
class ScanLimit {
 public:
  ScanLimit();
  ScanLimit(const ScanLimit&) = delete;
  ScanLimit& operator=(const ScanLimit&) = delete;

  // Makes this the decompressor's progress monitor; call after
  // jpeg_create_decompress. A file past the cap then ends the decompression as
  // a codec error (the object is destroyed and errGeneric thrown).
  void install(j_decompress_ptr codec);

 private:
  jpeg_progress_mgr monitor;
};
