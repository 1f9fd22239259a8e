#include "engine/reading/JpegDecoder.h"

#include <jerror.h>

#include <algorithm>

#include "engine/codec/CodecErrors.h"
#include "engine/metadata/MetadataBlocks.h"
#include "engine/reading/MarkerKeeper.h"
#include "engine/reading/ScanLimit.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"
#include "support/HeapBlock.h"

namespace {

// Rows handed to the library per call: it writes upsampled row pairs straight
// into place instead of through a spare row.
constexpr int rowsPerRead = 16;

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
  jpeg_stdio_src(codec.get(), file);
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
  readScanlines(codec.get(), pixels.get(), image.rowBytes);
  jpeg_finish_decompress(codec.get());
  image.warnings = codec.errorManager().num_warnings;
  image.pixels = pixels.release();
  if (metadata.entryCount() != 0) {
    image.metadataBytes = metadata.size();
    image.metadata = metadata.release();
  }
  return image;
}

void readScanlines(j_decompress_ptr codec, uint8_t* base, size_t stride) {
  JSAMPROW rows[rowsPerRead];
  while (codec->output_scanline < codec->output_height) {
    const JDIMENSION first = codec->output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(rowsPerRead, codec->output_height - first);
    for (JDIMENSION i = 0; i < count; i++) rows[i] = base + size_t(first + i) * stride;
    if (jpeg_read_scanlines(codec, rows, count) == 0) {
      abortCodec(reinterpret_cast<j_common_ptr>(codec), JERR_INPUT_EMPTY);
    }
  }
}
