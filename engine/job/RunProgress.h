// The progress monitor of a dialog run's compressor. With optimised Huffman
// codes or progressive scans the library writes the whole file inside
// jpeg_finish_compress, a tenth of a second or more on a large image; it calls
// the monitor for every row group of those passes, and the monitor lets the
// run stop there as it does between rows.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

class CompressionRun;

// The library's record first, then the run it checks.
struct RunProgress {
  jpeg_progress_mgr pub;
  CompressionRun* run;
};

// Makes `progress` (which must outlive the compression) cinfo's monitor.
void installRunProgress(j_compress_ptr cinfo, RunProgress* progress, CompressionRun* run);
