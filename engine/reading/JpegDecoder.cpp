#include "engine/reading/JpegDecoder.h"

#include <jerror.h>

#include <algorithm>
#include <new>

#include "engine/codec/CodecErrors.h"
#include "engine/metadata/MetadataBlocks.h"
#include "engine/reading/MarkerKeeper.h"
#include "engine/reading/ScanLimit.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"
#include "support/Fingerprint.h"
#include "support/HeapBlock.h"

namespace {

// Rows handed to the library per call: it writes upsampled row pairs straight
// into place instead of through a spare row.
constexpr int rowsPerRead = 16;
constexpr size_t sourceChunk = 65536;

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
  Fingerprint pixelPrint = imagePrintStart(image.width, image.height, false);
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

void readScanlines(j_decompress_ptr codec, uint8_t* base, size_t stride, Fingerprint* print) {
  JSAMPROW rows[rowsPerRead];
  while (codec->output_scanline < codec->output_height) {
    const JDIMENSION first = codec->output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(rowsPerRead, codec->output_height - first);
    for (JDIMENSION i = 0; i < count; i++) rows[i] = base + size_t(first + i) * stride;
    const JDIMENSION read = jpeg_read_scanlines(codec, rows, count);
    if (read == 0) abortCodec(reinterpret_cast<j_common_ptr>(codec), JERR_INPUT_EMPTY);
    for (JDIMENSION i = 0; print && i < read; i++) {
      if (codec->output_components == 1)
        print->addGrayAsRgb(rows[i], codec->output_width);
      else
        print->add(rows[i], size_t(codec->output_width) * 3);
      print->endPiece();
    }
  }
}
