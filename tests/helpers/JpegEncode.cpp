/*
 * The public functions differ only in the destination they install and the tables they pass; all
 * go through compress. It creates the library object, installs the destination, sets the
 * parameters and writes the rows, in that order. A library error at any of these steps jumps back
 * into compress, which destroys the object and answers false. The library's message is dropped.
 */
#include "helpers/JpegEncode.h"

#include <setjmp.h>
#include <stdlib.h>

#include <jpeglib.h>

namespace {

struct JumpingErrors {
  // First member, so that the cast from cinfo->err in jumpBack finds the jump target behind it.
  jpeg_error_mgr pub;
  jmp_buf back;
};

void jumpBack(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->back, 1);
}

void ignoreMessage(j_common_ptr, int) {}

// Tables given in natural order in place of the quality's, or none.
struct GivenTables {
  const uint16_t* luma = nullptr;
  const uint16_t* chroma = nullptr;
};

void setTable(jpeg_compress_struct* cinfo, int number, const uint16_t* values) {
  unsigned int table[DCTSIZE2];
  for (int i = 0; i < DCTSIZE2; i++) table[i] = values[i];
  // A scale of 100 keeps the values as given, but TRUE holds them to the baseline range of 1 to
  // 255: 300 becomes 255 and 0 becomes 1.
  jpeg_add_quant_table(cinfo, number, table, 100, TRUE);
}

void setParameters(jpeg_compress_struct* cinfo, const PlainImage& image,
                   const LibraryParameters& parameters, const GivenTables& tables) {
  cinfo->image_width = image.width;
  cinfo->image_height = image.height;
  cinfo->input_components = image.components;
  cinfo->in_color_space = image.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Reads in_color_space to choose the file's components and their sampling, so the input
  // description has to come first and every override after it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, parameters.quality, TRUE);
  // After jpeg_set_quality, which fills both tables and would overwrite these. A null pointer
  // leaves the quality's table in place.
  if (tables.luma) setTable(cinfo, 0, tables.luma);
  if (tables.chroma) setTable(cinfo, 1, tables.chroma);
  cinfo->smoothing_factor = parameters.smoothingFactor;
  cinfo->optimize_coding = parameters.optimizeCoding ? TRUE : FALSE;
  if (parameters.fullResolutionFirst) {
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  // Only the vertical factor changes: for RGB input the default 2 × 2 becomes 2 × 1. Together with
  // fullResolutionFirst the result is 1 × 1.
  if (parameters.twoByOneFirst) cinfo->comp_info[0].v_samp_factor = 1;
  if (parameters.simpleProgression) jpeg_simple_progression(cinfo);
}

void writeRows(jpeg_compress_struct* cinfo, const PlainImage& image) {
  // TRUE writes all the tables into the stream, so that it can be decoded by itself.
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(image.pixels) + size_t(cinfo->next_scanline) * image.rowBytes;
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
}

// One compression with the destination chosen by installDestination; false
// when the library failed.
template <typename InstallDestination>
bool compress(const PlainImage& image, const LibraryParameters& parameters,
              InstallDestination installDestination, const GivenTables& tables = GivenTables()) {
  jpeg_compress_struct cinfo = {};
  JumpingErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jumpBack;
  errors.pub.emit_message = ignoreMessage;
  if (setjmp(errors.back)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // Creating the object clears the struct except for its error handler, so a destination installed
  // earlier would be lost.
  installDestination(&cinfo);
  setParameters(&cinfo, image, parameters, tables);
  writeRows(&cinfo, image);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const PlainImage& image, const LibraryParameters& parameters) {
  unsigned char* stream = nullptr;
  unsigned long size = 0;
  const bool encoded = compress(image, parameters, [&](jpeg_compress_struct* cinfo) {
    jpeg_mem_dest(cinfo, &stream, &size);
  });
  std::vector<uint8_t> bytes;
  // The library stores the final buffer and size when it finishes the stream, so they are read
  // only after a success.
  if (encoded) bytes.assign(stream, stream + size);
  // The buffer that jpeg_mem_dest allocates is the caller's to free; destroying the compressor
  // does not release it.
  free(stream);
  return bytes;
}

bool encodeJpegToFile(const PlainImage& image, const LibraryParameters& parameters, FILE* file) {
  // Output starts at the file's current position, and the file stays open for the caller to close.
  return compress(image, parameters,
                  [&](jpeg_compress_struct* cinfo) { jpeg_stdio_dest(cinfo, file); });
}

std::vector<uint8_t> encodeJpegWithTables(const PlainImage& image,
                                          const LibraryParameters& parameters, const uint16_t* luma,
                                          const uint16_t* chroma) {
  unsigned char* stream = nullptr;
  unsigned long size = 0;
  GivenTables tables;
  // Either pointer may be null, and that table then follows parameters.quality.
  tables.luma = luma;
  tables.chroma = chroma;
  const bool encoded = compress(
      image, parameters, [&](jpeg_compress_struct* cinfo) { jpeg_mem_dest(cinfo, &stream, &size); },
      tables);
  std::vector<uint8_t> bytes;
  if (encoded) bytes.assign(stream, stream + size);
  free(stream);
  return bytes;
}
