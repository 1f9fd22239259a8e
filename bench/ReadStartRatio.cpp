// Opening the photograph through the module's ReadStart, called in-process
// with a FormatRecord filled the way a host fills it, against a plain libjpeg
// decode of the same file into rows of the same layout.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include "api/HostApi.h"
#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchTiming.h"
#include "shell/Handlers.h"
#include "shell/LosslessOffer.h"
#include "shell/PluginGlobals.h"

namespace {

constexpr int turns = 7;
constexpr double speedGoal = 0.95;

// The host's handle: a pointer to the host's pointer to the block.
Handle newHostHandle(int32_t size) {
  auto* handle = static_cast<char**>(malloc(sizeof(char*)));
  if (!handle) return nullptr;
  *handle = static_cast<char*>(calloc(1, size > 0 ? size_t(size) : 1));
  return handle;
}

void freeHostHandle(Handle handle) {
  if (!handle) return;
  free(*handle);
  free(handle);
}

void moduleRead(const char* path) {
  HostFileSpec file = {};
  file.version = 1;
  snprintf(file.path, sizeof file.path, "%s", path);
  FormatRecord record = {};
  record.hostNewHdl = newHostHandle;
  record.fileSpec = &file;
  PluginGlobals globals = {};
  globals.formatRecord = &record;
  try {
    ReadStart(&globals);
  } catch (ErrorCode code) {
    fprintf(stderr, "ReadStart failed with code %d\n", int(code));
    benchFailure("ReadStart");
  }
  ReadFinish(&globals);
  forgetOpenedFile(&globals);
  freeHostHandle(record.revertInfo);
}

struct JumpingErrors {
  jpeg_error_mgr pub;
  jmp_buf back;
};

void jumpBack(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->back, 1);
}

// What an application without the module does: stdio source, one row per call.
bool plainDecode(FILE* file, jpeg_decompress_struct* cinfo, uint8_t** image) {
  jpeg_stdio_src(cinfo, file);
  jpeg_read_header(cinfo, TRUE);
  jpeg_start_decompress(cinfo);
  const size_t rowBytes = size_t(cinfo->output_width) * cinfo->output_components;
  *image = static_cast<uint8_t*>(malloc(rowBytes * cinfo->output_height));
  if (!*image) return false;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = *image + rowBytes * cinfo->output_scanline;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

void plainRead(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) benchFailure("opening the photograph");
  jpeg_decompress_struct cinfo = {};
  JumpingErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jumpBack;
  uint8_t* image = nullptr;
  bool decoded = false;
  if (!setjmp(errors.back)) {
    jpeg_create_decompress(&cinfo);
    decoded = plainDecode(file, &cinfo, &image);
  }
  jpeg_destroy_decompress(&cinfo);
  free(image);
  fclose(file);
  if (!decoded) benchFailure("plain libjpeg decode");
}

}  // namespace

void benchReadStart(const BenchImage& image) {
  const char* path = image.path.c_str();
  const PairTimes read = bestOfTurns(
      turns, [&] { moduleRead(path); }, [&] { plainRead(path); });
  printf("%-10s %-28s ours %7.3f s  plain %7.3f s  ratio %5.2f  %s\n", "ReadStart",
         "whole photograph", read.ours, read.plain, read.ratio(),
         read.ratio() >= speedGoal ? "ok" : "BELOW GOAL 0.95");
}
