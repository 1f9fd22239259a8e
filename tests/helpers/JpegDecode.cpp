/*
 * Reads a stream from memory in two stages: the header fills the description of the frame, then
 * the rows are decompressed into one packed pixel buffer. decodeJpeg owns the library object and
 * the jump target, and decodeInto does the work that may jump back to it. A failure after the
 * header therefore leaves the fields already filled in the result. firstQuantTable stands apart
 * and walks the marker segments itself, without the library.
 */
#include "helpers/JpegDecode.h"

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

namespace {

// The test's own error handling, unrelated to the module's: a failed decode
// jumps back to decodeJpeg with the message.
struct JumpingErrors {
  // Must stay the first member: cinfo->err points at pub, and jumpBack casts that pointer to the
  // whole struct.
  jpeg_error_mgr pub;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void jumpBack(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JumpingErrors*>(cinfo->err);
  errors->pub.format_message(cinfo, errors->message);
  // The library does not expect error_exit to return, and its default handler would end the test
  // process.
  longjmp(errors->back, 1);
}

// Warnings come through here as well, so damage the library can patch over, such as a stream cut
// short, does not by itself fail a decode.
void ignoreMessage(j_common_ptr, int) {}

// Everything that needs the jump target lives here, with no C++ object whose
// destructor a longjmp could skip.
bool decodeInto(jpeg_decompress_struct* cinfo, const uint8_t* data, size_t size, DecodedJpeg* out) {
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  out->width = cinfo->image_width;
  out->height = cinfo->image_height;
  out->components = cinfo->num_components;
  out->progressive = cinfo->progressive_mode != 0;
  out->arithmetic = cinfo->arith_code != 0;
  out->colorSpace = cinfo->jpeg_color_space;
  out->hSampling.resize(cinfo->num_components);
  out->vSampling.resize(cinfo->num_components);
  for (int i = 0; i < cinfo->num_components; i++) {
    out->hSampling[i] = cinfo->comp_info[i].h_samp_factor;
    out->vSampling[i] = cinfo->comp_info[i].v_samp_factor;
  }
  // The output sizes used below are settled by this call, so the pixel buffer cannot be sized
  // earlier.
  jpeg_start_decompress(cinfo);
  out->pixelBytes = cinfo->output_components;
  const size_t rowLength = size_t(cinfo->output_width) * cinfo->output_components;
  out->pixels.resize(rowLength * cinfo->output_height);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out->pixels.data() + rowLength * cinfo->output_scanline;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

bool decodeJpeg(const uint8_t* data, size_t size, DecodedJpeg* out) {
  jpeg_decompress_struct cinfo = {};
  JumpingErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jumpBack;
  errors.pub.emit_message = ignoreMessage;
  errors.message[0] = 0;
  // Set before jpeg_create_decompress, since creating the object can already raise an error.
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&cinfo);
    out->error = errors.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  bool decoded = decodeInto(&cinfo, data, size, out);
  jpeg_destroy_decompress(&cinfo);
  return decoded;
}

bool decodeJpegFile(const char* path, DecodedJpeg* out) {
  std::vector<uint8_t> bytes = readWholeFile(path);
  // An empty file ends here too, with the same message as one that cannot be opened.
  if (bytes.empty()) {
    out->error = std::string("cannot read ") + path;
    return false;
  }
  return decodeJpeg(bytes.data(), bytes.size(), out);
}

std::vector<uint8_t> readWholeFile(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* file = fopen(path, "rb");
  if (!file) return bytes;
  uint8_t chunk[65536];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + count);
  }
  fclose(file);
  return bytes;
}

std::vector<uint8_t> firstQuantTable(const std::vector<uint8_t>& file) {
  // Starts at 2 to skip the two-byte start marker.
  for (size_t i = 2; i + 4 <= file.size();) {
    if (file[i] != 0xFF) return {};
    const uint8_t marker = file[i + 1];
    // The length is big-endian and counts its own two bytes. An application segment at 2 with
    // length 16 puts the next one at 2 + 2 + 16 = 20; a table segment there with length 67 gives
    // bytes 24 to 88, 65 in all.
    const size_t length = size_t(file[i + 2]) << 8 | file[i + 3];
    if (marker == 0xDB && i + 2 + length <= file.size())
      return std::vector<uint8_t>(file.begin() + long(i) + 4, file.begin() + long(i + 2 + length));
    // Compressed data follows the scan header, where segments can no longer be stepped over by
    // length.
    if (marker == 0xDA) return {};
    i += 2 + length;
  }
  return {};
}
