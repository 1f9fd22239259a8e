#include "engine/sizing/SizingTrial.h"

#include <new>

#include "engine/codec/CodecErrors.h"
#include "engine/measures/ImageMeasures.h"
#include "engine/sizing/CoefficientTrial.h"
#include "engine/transform/TrialDestination.h"
#include "engine/transform/TrialRows.h"
#include "support/HeapBlock.h"

namespace {

// A throw that only tells the trial's own catch that it was abandoned.
struct TrialAbandoned {};

void checkAbandoned(const volatile LONG* abandoned) {
  if (*abandoned) throw TrialAbandoned();
}

void compressTrial(const SizingSource& source, const CompressionSettings& settings,
                   TrialOutput* output, CoefficientStore& store) {
  TrialRows rows(source, settings);
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  installTrialDestination(compressor.get(), output);
  // A worker's trials follow one another: their coefficients stay put, and
  // fresh pages are not touched again for each.
  store.lendTo(compressor.get());
  startWholeImageCompression(compressor.get(), source.shape, settings, source.metadata);
  while (compressor->next_scanline < compressor->image_height) {
    checkAbandoned(output->abandoned);
    JSAMPROW row = const_cast<JSAMPROW>(rows.row(compressor->next_scanline));
    jpeg_write_scanlines(compressor.get(), &row, 1);
  }
  jpeg_finish_compress(compressor.get());
}

// The source row as the decoded file has it: RGB triplets, or the gray value.
const uint8_t* sourceRowFor(const SizingSource& source, uint32_t y, uint8_t* grayRow) {
  const uint8_t* pixels = source.pixelRow(y);
  if (!source.shape.gray) return pixels;
  for (uint32_t x = 0; x < source.shape.width; x++) grayRow[x] = pixels[size_t(x) * 3];
  return grayRow;
}

// Decodes the kept stream with the library's defaults and measures it.
void measureTrial(const SizingSource& source, const TrialStream& stream,
                  const volatile LONG* abandoned, SizingAnswer* answer) {
  Decompressor decompressor;
  jpeg_create_decompress(decompressor.get());
  jpeg_mem_src(decompressor.get(), stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(decompressor.get(), TRUE);
  jpeg_start_decompress(decompressor.get());
  const int channels = decompressor->output_components;
  if (decompressor->output_width != source.shape.width ||
      decompressor->output_height != source.shape.height || channels != (source.shape.gray ? 1 : 3))
    throw errGeneric;
  ImageMeasures measures(source.shape.width, source.shape.height, channels);
  HeapBlock decoded(size_t(source.shape.width) * 3);
  HeapBlock grayRow(source.shape.width);
  while (decompressor->output_scanline < decompressor->output_height) {
    checkAbandoned(abandoned);
    const uint32_t y = decompressor->output_scanline;
    JSAMPROW row = decoded.get();
    jpeg_read_scanlines(decompressor.get(), &row, 1);
    measures.addRow(sourceRowFor(source, y, grayRow.get()), decoded.get());
  }
  jpeg_finish_decompress(decompressor.get());
  answer->ssim = measures.ssim();
  answer->psnr = measures.psnr();
}

void runTrial(const SizingSource& source, const SizingRequestItem& item, SizingAnswer* answer,
              const volatile LONG* abandoned, CoefficientStore& store,
              const CapturedTransform* transform) {
  // The worker may reach its trial after the set was abandoned, while a
  // shared transform was captured or before its thread got a processor.
  checkAbandoned(abandoned);
  TrialStream kept;
  TrialOutput output;
  output.kept = item.keepFile ? item.keepFile : item.withMeasures ? &kept : nullptr;
  output.abandoned = abandoned;
  if (transform) {
    compressFromTransform(*transform, source, item.settings, &output, store);
  } else if (item.settings.smallerFile) {
    // The smaller file is coded from a transform: the trial captures its own.
    compressTunedFromPixels(source, item.settings, &output);
  } else {
    compressTrial(source, item.settings, &output, store);
  }
  answer->bytes = output.bytes;
  answer->fromTransform = transform != nullptr;
  if (item.withMeasures) measureTrial(source, *output.kept, abandoned, answer);
  answer->state = TrialState::measured;
}

}  // namespace

void runSizingTrial(const SizingSource& source, const SizingRequestItem& item, SizingAnswer* answer,
                    const volatile LONG* abandoned, CoefficientStore& store,
                    const CapturedTransform* transform) {
  try {
    runTrial(source, item, answer, abandoned, store, transform);
    return;
  } catch (TrialAbandoned) {
  } catch (ErrorCode code) {
    answer->error = code;
  } catch (const std::bad_alloc&) {
    answer->error = errNoMemory;
  }
  // A library error raised because the trial was abandoned is no failure.
  answer->state = *abandoned ? TrialState::abandoned : TrialState::failed;
}
