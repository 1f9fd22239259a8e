// The options dialog's save without re-compressing, on the photograph: the
// check it makes before it opens (the file's bytes and the document's pixels
// printed, against the prints the read made) against a plain libjpeg decode
// of the same file, a small part of which it should cost; and the copy of the coefficients
// with optimised codes against the same copy by plain libjpeg (jpegtran
// -copy none -optimize's work) and against one plain compression of the
// photograph at quality 75, the save it spares.
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include <vector>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchTiming.h"
#include "engine/job/LosslessCopy.h"
#include "engine/reading/JpegDecoder.h"
#include "helpers/FileBytes.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int turns = 5;
// The check decodes nothing; the copy is jpegtran's.
constexpr double checkGoal = 4;
constexpr double copyGoal = 0.9;

// A plain decode of the whole file into one image, as an application does.
void plainDecode(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct cinfo = {};
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  const size_t rowBytes = size_t(cinfo.output_width) * size_t(cinfo.output_components);
  std::vector<uint8_t> image(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

// jpegtran -copy none -optimize, in memory.
size_t plainCopy(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct source = {};
  jpeg_compress_struct target = {};
  jpeg_error_mgr sourceErrors, targetErrors;
  source.err = jpeg_std_error(&sourceErrors);
  target.err = jpeg_std_error(&targetErrors);
  jpeg_create_decompress(&source);
  jpeg_create_compress(&target);
  jpeg_mem_src(&source, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&source, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
  jpeg_copy_critical_parameters(&source, &target);
  target.optimize_coding = TRUE;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&target, &bytes, &size);
  jpeg_write_coefficients(&target, coefficients);
  jpeg_finish_compress(&target);
  jpeg_finish_decompress(&source);
  jpeg_destroy_compress(&target);
  jpeg_destroy_decompress(&source);
  free(bytes);
  return size;
}

// What the module's read notes of the file.
OpenedFilePrints printsOnRead(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) benchFailure("opening the photograph");
  DecodedImage image;
  try {
    image = decodeJpegImage(file, 65535);
  } catch (ErrorCode) {
    fclose(file);
    benchFailure("the module's decode of the photograph");
  }
  fclose(file);
  free(image.pixels);
  free(image.metadata);
  return OpenedFilePrints{image.fileBytes, image.filePrint, image.pixelPrint};
}

}  // namespace

void benchLossless(const BenchImage& image) {
  const std::vector<uint8_t> file = fileBytes(image.path);
  if (file.empty()) benchFailure("reading the photograph");
  const OpenedFilePrints prints = printsOnRead(image.path.c_str());
  const PairTimes check = bestOfTurns(
      turns,
      [&] {
        if (!stillOpenedFile(file.data(), file.size(), prints, image.pixels.data(), image.rowBytes,
                             image.width, image.height))
          benchFailure("the photograph does not decode to its own pixels");
      },
      [&] { plainDecode(file); });
  printf("%-10s %-28s ours %7.3f s  plain decode %7.3f s  ratio %5.2f  %s\n", "Lossless",
         "the dialog's check", check.ours, check.plain, check.ratio(),
         check.ratio() >= checkGoal ? "ok" : "BELOW GOAL 4");
  CompressionSettings settings;
  settings.optimizeHuffman = 1;
  const MetadataToWrite noMetadata;
  size_t copied = 0;
  const PairTimes copy = bestOfTurns(
      turns,
      [&] {
        try {
          copied = copyCoefficients(file.data(), file.size(), settings, noMetadata)->size();
        } catch (ErrorCode) {
          benchFailure("the copy of the coefficients");
        }
      },
      [&] {
        if (plainCopy(file) != copied) benchFailure("the copy is not jpegtran's size");
      });
  const LibraryParameters plain = {75, 0, false, false, true};
  const double compression = secondsOf([&] { plainMeasure(image, plain); });
  printf("%-10s %-28s ours %7.3f s  jpegtran's %7.3f s  ratio %5.2f  %s  (a compression %.3f s)\n",
         "Lossless", "the copy, optimised codes", copy.ours, copy.plain, copy.ratio(),
         copy.ratio() >= copyGoal ? "ok" : "BELOW GOAL 0.9", compression);
}
