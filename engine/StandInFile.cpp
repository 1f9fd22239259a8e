#include "engine/StandInFile.h"

#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <stdlib.h>

#include <jpeglib.h>

#include "engine/CodecErrors.h"
#include "engine/CompressionJob.h"
#include "engine/LibrarySettings.h"
#include "support/ErrorCodes.h"
#include "support/HeapBlock.h"

namespace {

// The library's memory destination allocates the buffer with malloc and
// leaves freeing it to the caller, also after an error exit.
class MemoryFile {
 public:
  ~MemoryFile() { free(bytes); }
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
};

}  // namespace

std::vector<uint8_t> standInCompressedFile(CompressionJob& job) {
  const uint8_t* source = job.sourceRows();
  HeapBlock grayRow(job.gray ? job.width : 0);
  MemoryFile file;
  {
    Compressor compressor;
    jpeg_compress_struct* cinfo = compressor.get();
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &file.bytes, &file.size);
    cinfo->image_width = job.width;
    cinfo->image_height = job.height;
    cinfo->input_components = job.gray ? 1 : 3;
    cinfo->in_color_space = job.gray ? JCS_GRAYSCALE : JCS_RGB;
    applySettings(cinfo, job.settings(), SettingsUse::wholeFile);
    jpeg_start_compress(cinfo, TRUE);
    for (const uint8_t* row = source; cinfo->next_scanline < cinfo->image_height;
         row += job.rowBytes) {
      JSAMPROW fed = const_cast<JSAMPROW>(row);
      if (job.gray) {
        // Every third byte: red, green and blue are equal in a gray image.
        for (uint32_t x = 0; x < job.width; x++) grayRow.get()[x] = row[x * 3];
        fed = grayRow.get();
      }
      jpeg_write_scanlines(cinfo, &fed, 1);
    }
    jpeg_finish_compress(cinfo);
  }
  try {
    return std::vector<uint8_t>(file.bytes, file.bytes + file.size);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}
