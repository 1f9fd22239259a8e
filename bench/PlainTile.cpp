/*
 * Measures the cost of one preview tile coded by libjpeg alone: the tile's RGB rows are compressed
 * into the caller's buffer, and the stream is decoded straight back into the pane's rows. A fresh
 * library object is set up for each half, so that set-up counts in the time of each tile. The two
 * halves share the buffer and a separate byte count, because the buffer is usually larger than the
 * stream in it. A library error in either half is thrown as an int and ends in benchFailure.
 */
#include "bench/PlainTile.h"

#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include "bench/BenchSave.h"

namespace {

// Stands in for the library's own error_exit, which would end the process.
void throwOnError(j_common_ptr) { throw 1; }

void compressTile(const TilePixels& tile, const CompressionSettings& settings,
                  std::vector<uint8_t>& stream, unsigned long* size) {
  jpeg_compress_struct cinfo = {};
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = throwOnError;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = stream.data();
  *size = stream.size();
  // With a buffer and a size that is not zero the library writes there first, and changes `buffer`
  // only if the stream outgrows it.
  jpeg_mem_dest(&cinfo, &buffer, size);
  cinfo.image_width = tile.width;
  cinfo.image_height = tile.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, settings.quality, TRUE);
  cinfo.smoothing_factor = settings.smoothRegion == Both ? settings.smoothing : 0;
  cinfo.optimize_coding = FALSE;
  // The defaults sample luminance 2 x 2 (4:2:0). Both factors at 1 give 4:4:4; the vertical one
  // alone gives 4:2:2.
  if (settings.betterImage) {
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
  } else if (settings.sampling422) {
    cinfo.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  for (uint32_t y = 0; y < tile.height; y++) {
    JSAMPROW row = const_cast<JSAMPROW>(tile.source + size_t(y) * tile.sourceRowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (buffer != stream.data()) {
    // The library grew its own buffer: keep the room for the next tile.
    stream.assign(buffer, buffer + *size);
    free(buffer);
  }
}

void decompressTile(const TilePixels& tile, const std::vector<uint8_t>& stream,
                    unsigned long size) {
  jpeg_decompress_struct cinfo = {};
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = throwOnError;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), size);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * 3, 1);
  uint8_t* target = tile.target;
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, row, 1);
    for (uint32_t x = 0; x < cinfo.output_width; x++) {
      // The library's RGB is turned to blue, green, red; the fourth byte of each target pixel is
      // left as it was.
      target[x * 4] = row[0][x * 3 + 2];
      target[x * 4 + 1] = row[0][x * 3 + 1];
      target[x * 4 + 2] = row[0][x * 3];
    }
    target += tile.targetRowBytes;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace

void plainTile(const TilePixels& tile, const CompressionSettings& settings,
               std::vector<uint8_t>& stream) {
  if (stream.size() < 4096) stream.resize(4096);
  unsigned long size = 0;
  try {
    compressTile(tile, settings, stream, &size);
    decompressTile(tile, stream, size);
  } catch (int) {
    benchFailure("plain libjpeg tile");
  }
}
