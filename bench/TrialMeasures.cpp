// The measuring side of one sizing trial on the photograph, one thread: the
// decode of a q75 stream with the library's defaults, reading one row a call
// and a whole iMCU row (up to 16) a call, and SSIM with PSNR alone over the
// rows already decoded, with each build of the measures the processor runs.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchTiming.h"
#include "engine/codec/CodecErrors.h"
#include "engine/measures/ImageMeasures.h"
#include "helpers/JpegEncode.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int turns = 3;
constexpr unsigned mostRowsACall = 16;

// The stream decoded into `pixels` (RGB rows), `rowsACall` rows asked for at
// a time.
void decodeRows(const std::vector<uint8_t>& stream, unsigned rowsACall,
                std::vector<uint8_t>* pixels) {
  Decompressor decompressor;
  jpeg_create_decompress(decompressor.get());
  jpeg_mem_src(decompressor.get(), stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(decompressor.get(), TRUE);
  jpeg_start_decompress(decompressor.get());
  const size_t rowBytes = size_t(decompressor->output_width) * 3;
  pixels->resize(rowBytes * decompressor->output_height);
  JSAMPROW rows[mostRowsACall];
  while (decompressor->output_scanline < decompressor->output_height) {
    const JDIMENSION first = decompressor->output_scanline;
    for (unsigned i = 0; i < rowsACall; i++)
      rows[i] =
          pixels->data() + rowBytes * std::min<size_t>(first + i, decompressor->output_height - 1);
    jpeg_read_scanlines(decompressor.get(), rows, rowsACall);
  }
  jpeg_finish_decompress(decompressor.get());
}

template <typename Action>
double bestSeconds(Action action) {
  double best = 1e30;
  for (int i = 0; i < turns; i++) best = std::min(best, secondsOf(action));
  return best;
}

// The decode of the q75 stream into `decoded`, a row and an iMCU row a call.
void benchDecode(const std::vector<uint8_t>& stream, std::vector<uint8_t>* decoded) {
  try {
    const double oneRow = bestSeconds([&] { decodeRows(stream, 1, decoded); });
    const double manyRows = bestSeconds([&] { decodeRows(stream, mostRowsACall, decoded); });
    printf(
        "one trial's measuring, one thread (best of %d): decode %.3f s a row a call, %.3f s"
        " %u rows a call\n",
        turns, oneRow, manyRows, mostRowsACall);
  } catch (ErrorCode) {
    benchFailure("the q75 stream could not be decoded");
  }
}

// SSIM and PSNR of the decoded rows against the photograph, with every build
// the processor runs, the widest (the one trials use) first.
void benchMeasures(BenchImage& image, const std::vector<uint8_t>& decoded) {
  const MeasureBuild builds[] = {MeasureBuild::avx512, MeasureBuild::fma, MeasureBuild::avx,
                                 MeasureBuild::sse2, MeasureBuild::portable};
  const char* const names[] = {"AVX-512", "AVX with FMA", "AVX", "SSE2", "portable"};
  const size_t rowBytes = size_t(image.width) * 3;
  for (size_t b = 0; b < sizeof builds / sizeof builds[0]; b++) {
    if (!ImageMeasures::runs(builds[b])) continue;
    double ssim = 0;
    const double seconds = bestSeconds([&] {
      ImageMeasures measuring(image.width, image.height, 3, builds[b]);
      for (uint32_t y = 0; y < image.height; y++)
        measuring.addRow(image.pixelData() + size_t(y) * image.rowBytes,
                         decoded.data() + y * rowBytes);
      ssim = measuring.ssim();
    });
    printf("  SSIM and PSNR alone, %-12s %.3f s (%.1f ns a pixel), SSIM %.9f\n", names[b], seconds,
           seconds * 1e9 / (double(image.width) * image.height), ssim);
  }
}

}  // namespace

void benchTrialMeasures(BenchImage& image) {
  const PlainImage plain = {image.pixelData(), image.width, image.height, image.rowBytes, 3};
  const std::vector<uint8_t> stream = encodeJpeg(plain, {75, 0, false, false, true});
  if (stream.empty()) benchFailure("the q75 stream could not be made");
  std::vector<uint8_t> decoded;
  benchDecode(stream, &decoded);
  benchMeasures(image, decoded);
}
