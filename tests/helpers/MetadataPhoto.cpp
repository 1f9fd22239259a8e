/*
 * Makes a small patterned JPEG that carries an EXIF block and an ICC profile, and reads the same
 * kinds of metadata back out of a finished file. The two halves share exifBlock: one writes it as
 * an APP1 marker, the other looks for a marker equal to it. Both keep libjpeg's standard error
 * handler, which ends the process on a fatal error.
 */
#include "helpers/MetadataPhoto.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

namespace {

constexpr uint32_t side = 96;

// The smallest EXIF block a reader accepts: a little-endian TIFF header and
// an empty first directory.
const uint8_t exifBlock[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8,
                             0,   0,   0,   0,   0, 0, 0,   0,   0,  0, 0};

}  // namespace

std::vector<uint8_t> syntheticProfile() {
  std::vector<uint8_t> profile(photoProfileBytes);
  for (size_t i = 0; i < profile.size(); i++) profile[i] = uint8_t(i * 7);
  const uint32_t size = uint32_t(profile.size());
  // The profile begins with its own size, high byte first: 70000 is 0x00011170, stored as 00 01 11
  // 70.
  for (int i = 0; i < 4; i++) profile[i] = uint8_t(size >> (24 - 8 * i));
  memcpy(&profile[36], "acsp", 4);
  return profile;
}

// A quality-88 file with an EXIF block and the profile, by plain libjpeg.
std::vector<uint8_t> photographWithProfile(const std::vector<uint8_t>& profile) {
  std::vector<uint8_t> rgb(side * side * 3);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t((i * 13) ^ (i / 97));
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* stream = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&cinfo, &stream, &length);
  cinfo.image_width = cinfo.image_height = side;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 88, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Markers go between jpeg_start_compress and the first row. The profile is longer than one
  // marker can hold, so the library splits it over several APP2 markers.
  jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exifBlock, sizeof exifBlock);
  jpeg_write_icc_profile(&cinfo, profile.data(), unsigned(profile.size()));
  for (uint32_t y = 0; y < side; y++) {
    JSAMPROW row = &rgb[y * side * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> bytes(stream, stream + length);
  free(stream);
  return bytes;
}

FoundMetadata metadataOf(const std::vector<uint8_t>& file) {
  FoundMetadata found;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  // Markers are kept only if asked for before the header is read; jpeg_read_icc_profile later
  // joins the saved APP2 pieces.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    found.exif |= m->marker == JPEG_APP0 + 1 && m->data_length == sizeof exifBlock &&
                  memcmp(m->data, exifBlock, sizeof exifBlock) == 0;
  JOCTET* profile = nullptr;
  unsigned int length = 0;
  if (jpeg_read_icc_profile(&cinfo, &profile, &length)) {
    found.profile.assign(profile, profile + length);
    free(profile);
  }
  jpeg_destroy_decompress(&cinfo);
  return found;
}
