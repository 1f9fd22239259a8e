// A cap on the scans of one decompression. A progressive file may carry any
// number of scans and the library decodes each over the whole image, so a small
// file of empty scans can keep a decoder busy for as long as it likes; nothing
// can cancel a read. The cap stops such a file at the start of the scan past
// it, before that scan's work, through the library's progress monitor.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include "api/ScanCount.h"

// True when the stream from the file's current position holds more than
// largestScanCount scans, counted from its bytes in a time that grows with
// the file's size, not the image's; the position is put back. False too when
// the file cannot be read back, which leaves the cap to the progress monitor.
bool tooManyScans(FILE* file);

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
