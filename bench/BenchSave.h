// One save as the shell makes it (build the job, apply the settings in
// RunIdle, run in the chosen mode) and its plain-libjpeg counterparts.
#pragma once

#include <stdint.h>

#include <string>

#include "bench/BenchImage.h"
#include "engine/settings/CompressionSettings.h"
#include "helpers/JpegEncode.h"

class CompressionJob;

// A file in the temporary folder, deleted at the end.
class BenchFile {
 public:
  explicit BenchFile(const char* name);
  ~BenchFile();
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;
  const char* path() const { return filePath.c_str(); }

 private:
  std::string filePath;
};

// RunWrite into path; inspect, when given, sees the job after its run.
void moduleWrite(BenchImage& image, const CompressionSettings& settings, const char* path,
                 void (*inspect)(const CompressionJob&) = nullptr);
// RunMeasure: the byte count.
uint32_t moduleMeasure(BenchImage& image, const CompressionSettings& settings);

// Plain libjpeg with the parameters that the module's settings mean.
void plainWrite(const BenchImage& image, const LibraryParameters& parameters, const char* path);
size_t plainMeasure(const BenchImage& image, const LibraryParameters& parameters);

// Stops the program with a message: a benchmark that failed measures nothing.
[[noreturn]] void benchFailure(const char* what);
