// Opening a JPEG file: the whole image is decoded at once into one buffer that
// the host copies when ReadStart returns; ReadFinish frees it.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "api/HostApi.h"
#include "engine/CodecErrors.h"
#include "shell/Handlers.h"
#include "shell/HostPixels.h"
#include "support/BufferSize.h"

namespace {

// The host's size and rectangle fields are 16 bits wide.
constexpr JDIMENSION largestSide = 32767;
// Rows handed to the decoder per call: lets it write upsampled row pairs
// straight into place instead of through a spare row.
constexpr int rowsPerRead = 16;

// Closes the file however ReadStart is left, a throw included.
class InputFile {
 public:
  // A failed open leaves a null handle, which ReadStart tests through get().
  explicit InputFile(const char* path) : file_(fopen(path, "rb")) {}
  ~InputFile() {
    if (file_) fclose(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

struct HostImageLayout {
  int16_t mode;
  int16_t planes;
};

HostImageLayout layoutFor(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return {plugInModeGrayScale, 1};
    case JCS_RGB: return {plugInModeRGBColor, 3};
    case JCS_CMYK: return {plugInModeCMYKColor, 4};
    default: throw errUnsupportedVersion;
  }
}

void describeImage(PluginGlobals* globals, const jpeg_decompress_struct& codec) {
  FormatRecord* record = globals->record();
  // Looked up first, so that an unsupported colour space throws before any field of the record
  // changes.
  const HostImageLayout layout = layoutFor(codec.out_color_space);
  // The casts lose nothing: decodeFile has refused sides above 32767, and the default
  // decompression does not scale.
  const int16_t width = static_cast<int16_t>(codec.output_width);
  const int16_t height = static_cast<int16_t>(codec.output_height);
  record->depth = 8;
  record->imageSize = HostPoint{height, width};
  record->theRect = HostRect{0, 0, height, width};
  record->imageMode = layout.mode;
  record->planes = layout.planes;
  // Samples are interleaved: for RGB the next pixel is 3 bytes on, the next plane 1 byte on, and
  // the planes run from 0 to 2.
  record->colBytes = layout.planes;
  record->loPlane = 0;
  record->hiPlane = static_cast<int16_t>(layout.planes - 1);
  record->planeBytes = 1;
  for (int16_t i = 0; i < 4; i++) record->planeMap[i] = i;
  record->rowBytes = ComputeRowBytes(globals);
  globals->imageRowBytes = record->rowBytes;
}

void allocateImage(PluginGlobals* globals, uint32_t height) {
  FormatRecord* record = globals->record();
  const size_t size = bufferSize(height, static_cast<uint32_t>(record->rowBytes));
  // malloc(0) may answer null, which would pass for a failure.
  globals->imageBuffer = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (!globals->imageBuffer) throw errNoMemory;
  // The record only borrows the block; releaseImage frees it through the globals.
  record->data = globals->imageBuffer;
}

void noteFileProperties(PluginGlobals* globals, const jpeg_decompress_struct& codec) {
  StoredOptions* options = storedOptions(globals);
  const jpeg_component_info& first = codec.comp_info[0];
  // Set only when the first component is sampled 1 × 1; a file with 2 × 2 luma, as is usual for
  // 4:2:0, clears it.
  options->betterImage = first.h_samp_factor == 1 && first.v_samp_factor == 1;
  options->progressive = codec.progressive_mode ? 1 : 0;
}

void decodeRows(jpeg_decompress_struct* codec, uint8_t* image, int32_t rowBytes) {
  JSAMPROW rows[rowsPerRead];
  while (codec->output_scanline < codec->output_height) {
    const JDIMENSION first = codec->output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(rowsPerRead, codec->output_height - first);
    for (JDIMENSION i = 0; i < count; i++) {
      rows[i] = image + static_cast<size_t>(first + i) * rowBytes;
    }
    jpeg_read_scanlines(codec, rows, count);
  }
}

// The order matters: the header gives the sides to check, jpeg_start_decompress sets the output
// size that describeImage reads, and describeImage sets the row bytes that allocateImage and
// decodeRows need.
void decodeFile(PluginGlobals* globals, FILE* file) {
  Decompressor codec;
  jpeg_create_decompress(codec.get());
  jpeg_stdio_src(codec.get(), file);
  jpeg_read_header(codec.get(), TRUE);
  if (codec->image_width > largestSide || codec->image_height > largestSide) throw errOverflow;
  jpeg_start_decompress(codec.get());
  describeImage(globals, *codec.get());
  allocateImage(globals, codec->output_height);
  noteFileProperties(globals, *codec.get());
  decodeRows(codec.get(), globals->imageBuffer, globals->imageRowBytes);
  jpeg_finish_decompress(codec.get());
}

void releaseImage(PluginGlobals* globals) {
  free(globals->imageBuffer);
  // ReadFinish may follow a read that already failed and released the image; it then frees null,
  // which does nothing.
  globals->imageBuffer = nullptr;
}

}  // namespace

void ReadStart(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  EnsureStoredOptions(globals);
  StoredOptions* options = storedOptions(globals);
  options->needsDialog = 1;
  options->fromFile = 1;
  options->written = 0;

  InputFile file(record->fileSpec->path);
  // Thrown outside the try block, as no image has been allocated yet.
  if (!file.get()) throw errIO;
  try {
    decodeFile(globals, file.get());
  } catch (ErrorCode) {
    // A failed read leaves nothing behind, whether or not the host goes on to
    // call ReadFinish.
    releaseImage(globals);
    // The record still points at the block just freed.
    record->data = nullptr;
    throw;
  }
}

void ReadContinue(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  // ReadStart has already delivered the whole image, so null data and an empty rectangle leave
  // nothing more to copy. The buffer itself stays until ReadFinish.
  record->data = nullptr;
  record->theRect = HostRect{0, 0, 0, 0};
}

void ReadFinish(PluginGlobals* globals) { releaseImage(globals); }

// Accepts every file without looking at it; one that is not a JPEG fails in ReadStart, when the
// library reads its header.
bool FilterFile(PluginGlobals*) { return true; }
