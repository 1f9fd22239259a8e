/*
 * Compresses one image through a fresh CompressionJob or through plain libjpeg, either into a file
 * or just for its byte count, so that a caller can set the two sides against each other. Both
 * module paths build the job, apply the settings, then choose the mode and run. Failures that are
 * detected end in benchFailure, which exits the process, so callers get no error value to check.
 */
#include "bench/BenchSave.h"

#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "engine/job/CompressionJob.h"
#include "helpers/JpegEncode.h"
#include "helpers/SettingsCases.h"
#include "support/ErrorCodes.h"

namespace {

PlainImage plainImageOf(const BenchImage& image) {
  return {image.pixels.data(), image.width, image.height, image.rowBytes, 3};
}

void runJob(CompressionJob& job, const char* what) {
  try {
    job.run();
  } catch (ErrorCode code) {
    fprintf(stderr, "%s failed with code %d\n", what, int(code));
    benchFailure(what);
  }
}

}  // namespace

// Only composes the path; the file appears when a writer opens it. GetTempPathA ends its answer
// with a backslash, so the name follows directly.
BenchFile::BenchFile(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  filePath = std::string(folder) + name;
}

BenchFile::~BenchFile() { DeleteFileA(filePath.c_str()); }

void moduleWrite(BenchImage& image, const CompressionSettings& settings, const char* path,
                 void (*inspect)(const CompressionJob&)) {
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, image.maskData(),
                     int32_t(image.width));
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) benchFailure("creating the output file");
  job.setOutputFile(file);
  // Settings go in while the job is still in RunIdle, hence before setMode.
  applySettings(job, settings);
  job.setMode(RunWrite);
  runJob(job, "RunWrite");
  // Share mode 0 bars other opens until this close, so inspect runs after it.
  CloseHandle(file);
  if (inspect) inspect(job);
}

uint32_t moduleMeasure(BenchImage& image, const CompressionSettings& settings) {
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, image.maskData(),
                     int32_t(image.width));
  applySettings(job, settings);
  job.setMode(RunMeasure);
  runJob(job, "RunMeasure");
  return job.bytesWritten;
}

void plainWrite(const BenchImage& image, const LibraryParameters& parameters, const char* path) {
  FILE* file = fopen(path, "wb");
  if (!file) benchFailure("creating the plain output file");
  // The module flushes the file to the disk before it reports success, so the
  // plain side does too: the same work on both sides.
  const bool written = encodeJpegToFile(plainImageOf(image), parameters, file) &&
                       fflush(file) == 0 &&
                       FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
  // Closed before the result is checked, so a failed write also releases the file.
  fclose(file);
  if (!written) benchFailure("plain libjpeg compression");
}

size_t plainMeasure(const BenchImage& image, const LibraryParameters& parameters) {
  const size_t size = encodeJpeg(plainImageOf(image), parameters).size();
  // A JPEG stream is never empty, so size 0 can only mean failure.
  if (size == 0) benchFailure("plain libjpeg compression");
  return size;
}

void benchFailure(const char* what) {
  fprintf(stderr, "benchmark stopped: %s\n", what);
  exit(1);
}
