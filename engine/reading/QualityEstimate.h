// The quality a JPEG file was saved at, read from its quantisation tables: the
// library's jpeg_set_quality scales the standard tables by a factor that
// follows from the quality, so a file whose tables are that scaling for some
// quality was saved at it; so was a file whose tables are the smaller file's
// own at a quality (engine/codec/TunedTables.h). For any other tables the
// quality whose standard tables lie nearest is the estimate. Where both kinds
// are equal (all ones at quality 100) the file reads as a standard one.
#pragma once

#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

struct QualityEstimate {
  uint8_t quality = 0;       // 1..100; 0 when the file's tables cannot be read
  bool exact = false;        // the tables are the standard ones at that quality
  bool smallerFile = false;  // ... or the smaller file's, exactly
};

// After jpeg_read_header: the estimate for the tables that the first
// component (luminance) and, in a colour file, the second (chrominance) use.
QualityEstimate estimateQuality(j_decompress_ptr codec);
