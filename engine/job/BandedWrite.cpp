#include "engine/job/BandedWrite.h"

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CoefficientStore.h"
#include "engine/codec/CompressorStart.h"
#include "engine/codec/FileDestination.h"

bool canWriteInBands(const CompressionSettings& settings) {
  // The smaller file quantises against the code lengths of the whole image,
  // so it needs the whole transform before its first byte.
  return settings.smoothRegion == Both && !settings.smallerFile;
}

void writeInBands(const CompressionSettings& settings, const MetadataToWrite& metadata,
                  uint32_t width, uint32_t height, int components, HANDLE file, RowSupplier& rows) {
  // Declared first, so that it outlives the compression it is lent to. The
  // coefficients come in pieces, which a fragmented address space still has
  // room for where the library's one block per component would not fit.
  CoefficientStore coefficients;
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  coefficients.lendTo(compressor.get());
  installFileDestination(compressor.get(), file);
  startWholeImageCompression(compressor.get(), {width, height, components == 1}, settings,
                             metadata);
  while (compressor->next_scanline < compressor->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows.nextRow());
    jpeg_write_scanlines(compressor.get(), &row, 1);
  }
  jpeg_finish_compress(compressor.get());
}
