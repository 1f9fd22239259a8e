// The early estimate of a dialog run. The file's size is the sum of what its
// rows cost, and a photograph's rows cost unevenly (sky above, detail below),
// so the rows coded first say little about the whole. Before the whole image,
// the worker compresses a sample of it with the same settings: bands of 16
// rows (whole row groups for every sampling) spread evenly from top to
// bottom, one in sampleSpacing, as one image. Its size, scaled by the rows it
// stands for, predicts the file within a few per cent, for the price of a
// twentieth of the run.
#include <jerror.h>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/LibrarySettings.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/CountingDestination.h"
#include "support/HeapBlock.h"

namespace {

constexpr uint32_t bandRows = 16;
constexpr uint32_t sampleSpacing = 20;
// Fewer bands than this are not worth a sample: the run itself is short.
constexpr uint32_t leastBands = 2 * sampleSpacing;

uint32_t scaledSize(uint32_t sampleBytes, uint32_t sampleRows, uint32_t rows) {
  const uint64_t size = uint64_t(sampleBytes) * rows / sampleRows;
  return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

}  // namespace

uint32_t CompressionJob::sampleEstimate(CompressionRun& run, const uint8_t* source) {
  const uint32_t bands = height / bandRows;
  if (bands < leastBands) return 0;
  const uint32_t sampleBands = bands / sampleSpacing;
  CompressionRun sample(run.settings, MetadataToWrite(), RunOutput::count, 0);
  HeapBlock grayRow(gray ? width : 0);
  Compressor compressor;
  jpeg_compress_struct* cinfo = compressor.get();
  jpeg_create_compress(cinfo);
  installCountingDestination(cinfo, &sample, false);
  cinfo->image_width = width;
  cinfo->image_height = sampleBands * bandRows;
  cinfo->input_components = gray ? 1 : 3;
  cinfo->in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  applySettings(cinfo, run.settings, SettingsUse::wholeFile);
  jpeg_start_compress(cinfo, TRUE);
  sample.compressor = cinfo;
  for (uint32_t band = 0; band < sampleBands; band++) {
    // The middle band of each stretch of sampleSpacing bands.
    const uint32_t firstRow = (band * sampleSpacing + sampleSpacing / 2) * bandRows;
    sample.nextSourceRow = source + size_t(firstRow) * size_t(rowBytes);
    if (run.stopRequested() != RunStop::none) abortCodec(j_common_ptr(cinfo), JERR_FILE_WRITE);
    for (uint32_t row = 0; row < bandRows; row++) feedRow(sample, grayRow.get());
  }
  jpeg_finish_compress(cinfo);
  return scaledSize(sample.bytesWritten.load(), sampleBands * bandRows, height);
}
