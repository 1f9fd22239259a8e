// Decoding a whole JPEG file into one buffer of interleaved 8-bit samples,
// described plainly for whoever hands the image on; and the row loop that every
// decompression of the module shares.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include "engine/metadata/PrintDensity.h"
#include "engine/reading/QualityEstimate.h"

// The library's default output for the file: YCbCr data arrives as RGB, YCCK
// as CMYK (samples as stored, not inverted).
enum class ColourModel : uint8_t { Gray, Rgb, Cmyk };

struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  ColourModel model = ColourModel::Gray;
  int components = 0;   // samples per pixel: 1 gray, 3 RGB, 4 CMYK
  size_t rowBytes = 0;  // width × components: rows follow each other unpadded
  // Rows top to bottom, the samples of a pixel next to each other. A malloc
  // block that becomes the caller's, freed with free().
  uint8_t* pixels = nullptr;
  bool progressive = false;
  int firstHSampling = 0;  // sampling factors of the file's first component
  int firstVSampling = 0;
  // 4:2:2: the first component sampled 2 x 1 and every other 1 x 1.
  bool halfWidthColour = false;
  // Stored as gray or YCbCr (not RGB, CMYK or YCCK).
  bool grayOrYCbCr = false;
  long warnings = 0;  // damage the library worked around (a file cut short)
  QualityEstimate quality;
  // What its JFIF marker states; unit 0, 1 x 1 without one.
  PrintDensity density;
  // The file's metadata blocks in the host's record layout (api/HostApi.h),
  // with an entry for each block that was dropped; null when the file has no
  // metadata at all. A malloc block that becomes the caller's, as the pixels.
  uint8_t* metadata = nullptr;
  size_t metadataBytes = 0;
  // What a later look at the file and the document can check them against
  // without decoding again: a print (support/Fingerprint.h) of the file's
  // bytes from where the decode began to its end, their count, and the print
  // of the pixels as RGB rows (gray expanded), as engine/job/FinishedStream.h's
  // imageFingerprint prints them without a mask; zero for CMYK.
  uint64_t fileBytes = 0;
  uint64_t filePrint = 0;
  uint64_t pixelPrint = 0;
};

// Decodes the file from its current position with the library's defaults (no
// scaling, no quantisation). Throws errOverflow for a side above largestSide
// before anything is sized from it, errUnsupportedVersion for a colour space
// other than gray, RGB or CMYK, errNoMemory when the image buffer cannot be
// had, errGeneric for every library error and for a file of more than
// largestScanCount scans (ScanLimit). On a throw nothing is left allocated.
DecodedImage decodeJpegImage(FILE* file, uint32_t largestSide);

// Told, after each call of the library, how many rows from the top are now
// written.
class RowsWritten {
 public:
  virtual void rowsWritten(uint32_t rows) = 0;

 protected:
  ~RowsWritten() = default;
};

// Reads every remaining scanline of a started decompressor into rows `stride`
// bytes apart from `base` (each row output_width × output_components bytes),
// several rows per call so that upsampled row pairs go straight into place,
// and tells `told` of each call's rows. The source must not suspend; one that
// does ends the decompression as a codec error rather than spinning.
void readScanlines(j_decompress_ptr codec, uint8_t* base, size_t stride,
                   RowsWritten* told = nullptr);
