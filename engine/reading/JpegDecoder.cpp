#include "engine/reading/JpegDecoder.h"

#include <jerror.h>

#include <algorithm>
#include <new>

#include "engine/codec/CodecErrors.h"
#include "engine/metadata/MetadataBlocks.h"
#include "engine/reading/MarkerKeeper.h"
#include "engine/reading/ScanLimit.h"
#include "engine/threads/HelperThreads.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"
#include "support/Fingerprint.h"
#include "support/HeapBlock.h"

namespace {

// Rows handed to the library per call: it writes upsampled row pairs straight
// into place instead of through a spare row.
constexpr int rowsPerRead = 16;
constexpr size_t sourceChunk = 65536;
// Smaller images are printed by the decoder itself: a helper would cost more
// to start than their print.
constexpr uint64_t leastPixelsPrintedBeside = uint64_t(1) << 20;

// The library's stdio source, which also prints every byte it reads from the
// file, so that the print is of the very bytes decoded. At the end of the
// file it does what the library's own source does: an empty file is an
// error, a file cut short gets a warning and an end-of-image marker, which
// is not the file's and not printed.
struct PrintingSource {
  jpeg_source_mgr pub;
  FILE* file;
  Fingerprint print;
  uint64_t count;
  bool started;
  uint8_t buffer[sourceChunk];
};

PrintingSource* printingSource(j_decompress_ptr codec) {
  return reinterpret_cast<PrintingSource*>(codec->src);
}

void startSource(j_decompress_ptr codec) { printingSource(codec)->started = false; }

boolean fillSource(j_decompress_ptr codec) {
  PrintingSource* source = printingSource(codec);
  size_t got = fread(source->buffer, 1, sourceChunk, source->file);
  if (got == 0) {
    if (!source->started) abortCodec(reinterpret_cast<j_common_ptr>(codec), JERR_INPUT_EMPTY);
    WARNMS(codec, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  source->print.add(source->buffer, got);
  source->count += got;
  source->started = true;
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = got;
  return TRUE;
}

void skipSource(j_decompress_ptr codec, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = codec->src;
  while (count > long(source->bytes_in_buffer)) {
    count -= long(source->bytes_in_buffer);
    fillSource(codec);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= size_t(count);
}

void endSource(j_decompress_ptr) {}

void installPrintingSource(j_decompress_ptr codec, FILE* file) {
  auto* source = static_cast<PrintingSource*>((*codec->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(codec), JPOOL_PERMANENT, sizeof(PrintingSource)));
  source->pub.init_source = startSource;
  source->pub.fill_input_buffer = fillSource;
  source->pub.skip_input_data = skipSource;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = endSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  source->file = file;
  new (&source->print) Fingerprint();
  source->count = 0;
  source->started = false;
  codec->src = &source->pub;
}

// The rest of the file after the decoder's last read, into the source's print.
void printRestOfFile(PrintingSource* source) {
  size_t got;
  while ((got = fread(source->buffer, 1, sourceChunk, source->file)) > 0) {
    source->print.add(source->buffer, got);
    source->count += got;
  }
  source->print.endPiece();
}

ColourModel modelOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return ColourModel::Gray;
    case JCS_RGB: return ColourModel::Rgb;
    case JCS_CMYK: return ColourModel::Cmyk;
    default: throw errUnsupportedVersion;
  }
}

// Everything but the pixels, from a started decompressor.
DecodedImage describe(const jpeg_decompress_struct& codec) {
  DecodedImage image;
  image.width = codec.output_width;
  image.height = codec.output_height;
  image.model = modelOf(codec.out_color_space);
  image.components = codec.output_components;
  image.rowBytes = size_t(image.width) * image.components;
  image.progressive = codec.progressive_mode != 0;
  image.firstHSampling = codec.comp_info[0].h_samp_factor;
  image.firstVSampling = codec.comp_info[0].v_samp_factor;
  image.grayOrYCbCr =
      codec.jpeg_color_space == JCS_GRAYSCALE || codec.jpeg_color_space == JCS_YCbCr;
  if (codec.saw_JFIF_marker)
    image.density = PrintDensity{codec.density_unit, codec.X_density, codec.Y_density};
  image.halfWidthColour =
      codec.num_components == 3 && image.firstHSampling == 2 && image.firstVSampling == 1;
  for (int i = 1; i < codec.num_components && image.halfWidthColour; i++)
    image.halfWidthColour =
        codec.comp_info[i].h_samp_factor == 1 && codec.comp_info[i].v_samp_factor == 1;
  return image;
}

// The pixels' print, made beside the decode: a helper prints the rows the
// decoder has written while it decodes the next ones, so that the print costs
// the decode next to nothing; for a small image, or with no spare processor,
// the decoder prints each call's rows itself, while they are still in the
// cache.
class BesidePrinter : public RowsWritten {
 public:
  BesidePrinter(const uint8_t* base, size_t stride, uint32_t width, uint32_t height, int components)
      : base_(base),
        stride_(stride),
        width_(width),
        height_(height),
        gray_(components == 1),
        print_(imagePrintStart(width, height, false)) {
    onHelper_ = uint64_t(width) * height >= leastPixelsPrintedBeside &&
                helper_.start(1, helperMain, this) == 1;
  }
  // A decode that failed stops the helper before its rows go.
  ~BesidePrinter() {
    InterlockedExchange(&abandoned_, 1);
    helper_.waitAll();
  }
  BesidePrinter(const BesidePrinter&) = delete;
  BesidePrinter& operator=(const BesidePrinter&) = delete;

  void rowsWritten(uint32_t rows) override {
    if (onHelper_) {
      InterlockedExchange(&ready_, LONG(rows));
    } else {
      printRows(printed_, rows);
      printed_ = rows;
    }
  }

  // Once every row is written: the whole image's print.
  uint64_t value() {
    helper_.waitAll();
    return print_.value();
  }

 private:
  static unsigned __stdcall helperMain(void* context) {
    auto* self = static_cast<BesidePrinter*>(context);
    uint32_t done = 0;
    while (done < self->height_ && !InterlockedCompareExchange(&self->abandoned_, 0, 0)) {
      const uint32_t ready = uint32_t(InterlockedCompareExchange(&self->ready_, 0, 0));
      if (ready > done) {
        self->printRows(done, ready);
        done = ready;
      } else {
        // The decoder writes rows far more slowly than they are printed.
        Sleep(1);
      }
    }
    return 0;
  }

  void printRows(uint32_t from, uint32_t to) {
    for (uint32_t y = from; y < to; y++) {
      const uint8_t* row = base_ + size_t(y) * stride_;
      if (gray_)
        print_.addGrayAsRgb(row, width_);
      else
        print_.add(row, size_t(width_) * 3);
      print_.endPiece();
    }
  }

  const uint8_t* base_;
  size_t stride_;
  uint32_t width_;
  uint32_t height_;
  bool gray_;
  Fingerprint print_;  // the helper's while it runs
  volatile LONG ready_ = 0;
  volatile LONG abandoned_ = 0;
  uint32_t printed_ = 0;
  bool onHelper_ = false;
  HelperThreads helper_;
};

}  // namespace

DecodedImage decodeJpegImage(FILE* file, uint32_t largestSide) {
  // Refused before any decoding: the progress monitor would stop the flood
  // only after decoding the first largestScanCount scans over the image.
  if (tooManyScans(file)) throw errGeneric;
  ScanLimit scanLimit;
  Decompressor codec;
  jpeg_create_decompress(codec.get());
  scanLimit.install(codec.get());
  installPrintingSource(codec.get(), file);
  MarkerKeeper metadataMarkers;
  metadataMarkers.install(codec.get());
  jpeg_read_header(codec.get(), TRUE);
  if (codec->image_width > largestSide || codec->image_height > largestSide) throw errOverflow;
  MetadataRecordBuilder metadata;
  collectMetadata(codec.get(), metadata);
  const QualityEstimate quality = estimateQuality(codec.get());
  jpeg_start_decompress(codec.get());
  DecodedImage image = describe(*codec.get());
  image.quality = quality;
  HeapBlock pixels(bufferSize(image.height, image.rowBytes));
  const bool printed = image.model != ColourModel::Cmyk;
  BesidePrinter pixelPrint(pixels.get(), image.rowBytes, image.width, printed ? image.height : 0,
                           image.components);
  readScanlines(codec.get(), pixels.get(), image.rowBytes, printed ? &pixelPrint : nullptr);
  jpeg_finish_decompress(codec.get());
  image.warnings = codec.errorManager().num_warnings;
  PrintingSource* source = printingSource(codec.get());
  printRestOfFile(source);
  if (!ferror(file)) {
    image.fileBytes = source->count;
    image.filePrint = source->print.value();
    image.pixelPrint = printed ? pixelPrint.value() : 0;
  }
  image.pixels = pixels.release();
  if (metadata.entryCount() != 0) {
    image.metadataBytes = metadata.size();
    image.metadata = metadata.release();
  }
  return image;
}

void readScanlines(j_decompress_ptr codec, uint8_t* base, size_t stride, RowsWritten* told) {
  JSAMPROW rows[rowsPerRead];
  while (codec->output_scanline < codec->output_height) {
    const JDIMENSION first = codec->output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(rowsPerRead, codec->output_height - first);
    for (JDIMENSION i = 0; i < count; i++) rows[i] = base + size_t(first + i) * stride;
    const JDIMENSION read = jpeg_read_scanlines(codec, rows, count);
    if (read == 0) abortCodec(reinterpret_cast<j_common_ptr>(codec), JERR_INPUT_EMPTY);
    if (told) told->rowsWritten(first + read);
  }
}
