/*
 * Moves a JPEG's quantised coefficients from a decompressor straight into a compressor. copyInto
 * does this for both entry points and takes the destination as a callable: copyCoefficients
 * appends each block to a new FinishedStream, while copyCoefficientsForRun hands the blocks to a
 * run that can also stop the copy. stillOpenedFile checks a file and its pixels against earlier
 * prints, and setLossless switches a job's mode and requests a new run.
 */
#include "engine/job/LosslessCopy.h"

#include <string.h>
// After jpeglib.h, which LosslessCopy.h brings.
#include <jerror.h>

#include <algorithm>
#include <new>
#include <vector>

#include "engine/codec/BlockDestination.h"
#include "engine/codec/CodecErrors.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/CountingDestination.h"
#include "engine/reading/ScanLimit.h"
#include "support/ErrorCodes.h"
#include "support/Fingerprint.h"

namespace {

struct StreamDestination {
  // First member, so that the library's dest pointer can be cast back to this struct.
  BlockDestination block;
  FinishedStream* stream;
};

StreamDestination* streamDestination(j_compress_ptr cinfo) {
  return reinterpret_cast<StreamDestination*>(cinfo->dest);
}

// A stream that cannot grow ends the copy the library's way, as its own
// memory running out would: the error manager throws errNoMemory.
void appendOrAbort(j_compress_ptr cinfo, size_t count) {
  try {
    streamDestination(cinfo)->stream->append(streamDestination(cinfo)->block.block, count);
  } catch (ErrorCode) {
    abortCodec(reinterpret_cast<j_common_ptr>(cinfo), JERR_OUT_OF_MEMORY);
  }
}

boolean appendFullBlock(j_compress_ptr cinfo) {
  appendOrAbort(cinfo, destinationBlockSize);
  rewindBlock(cinfo);
  return TRUE;
}

void appendLastBlock(j_compress_ptr cinfo) {
  const size_t count = filledBytes(cinfo);
  if (count != 0) appendOrAbort(cinfo, count);
}

}  // namespace

bool stillOpenedFile(const uint8_t* jpeg, size_t size, const OpenedFilePrints& opened,
                     const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t height) {
  // The cheap tests come first, so a file of another length is refused without reading its bytes.
  // A row must hold its pixels: a width of 100 needs rowBytes of at least 300.
  if (!jpeg || size == 0 || size != opened.fileBytes || !pixels || rowBytes <= 0 ||
      uint64_t(rowBytes) < uint64_t(width) * 3)
    return false;
  Fingerprint file;
  file.add(jpeg, size);
  file.endPiece();
  return file.value() == opened.filePrint &&
         imageFingerprint(pixels, rowBytes, width, height, nullptr, 0) == opened.pixelPrint;
}

namespace {

// The copy itself, into whatever destination `install` gives the target.
template <typename Install>
void copyInto(const uint8_t* jpeg, size_t size, const CompressionSettings& settings,
              const MetadataToWrite& metadata, Install install) {
  if (!jpeg || size == 0) throw errGeneric;
  ScanLimit scanLimit;
  Decompressor source;
  jpeg_create_decompress(source.get());
  scanLimit.install(source.get());
  jpeg_mem_src(source.get(), jpeg, static_cast<unsigned long>(size));
  jpeg_read_header(source.get(), TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(source.get());
  Compressor target;
  jpeg_create_compress(target.get());
  // The library's defaults for the stream's colour space, its tables and
  // sampling, and its JFIF version and density when it has a JFIF marker.
  jpeg_copy_critical_parameters(source.get(), target.get());
  // Set after the critical parameters are copied, because that call resets the target to the
  // library's defaults.
  target->optimize_coding = settings.optimizeHuffman ? TRUE : FALSE;
  const PrintDensity& density = metadata.density;
  // Unit 0 states no resolution and leaves the target's density alone. A target at 72 x 72 with
  // unit 1 becomes 300 x 300 if the metadata says so in unit 1.
  if (density.unit != 0 &&
      !(density == PrintDensity{target->density_unit, target->X_density, target->Y_density})) {
    target->density_unit = density.unit;
    target->X_density = density.x;
    target->Y_density = density.y;
  }
  // The scan script is built from the target's components, so they must already be copied.
  if (settings.progressive) jpeg_simple_progression(target.get());
  install(target.get());
  // This only starts the file and registers the arrays; jpeg_finish_compress codes them. The
  // markers therefore go between the two calls, and the source, which owns the arrays, must live
  // until the finish.
  jpeg_write_coefficients(target.get(), coefficients);
  writeMetadataMarkers(target.get(), metadata);
  jpeg_finish_compress(target.get());
  jpeg_finish_decompress(source.get());
}

}  // namespace

std::unique_ptr<FinishedStream> copyCoefficients(const uint8_t* jpeg, size_t size,
                                                 const CompressionSettings& settings,
                                                 const MetadataToWrite& metadata) {
  std::unique_ptr<FinishedStream> stream(new (std::nothrow)
                                             FinishedStream(settings, metadata.choice));
  if (!stream) throw errNoMemory;
  // The destination only borrows the stream. If the copy throws, the unique_ptr frees the partial
  // stream.
  copyInto(jpeg, size, settings, metadata, [&stream](j_compress_ptr target) {
    auto* destination = reinterpret_cast<StreamDestination*>(installBlockDestination(
        target, sizeof(StreamDestination), appendFullBlock, appendLastBlock));
    destination->stream = stream.get();
  });
  return stream;
}

void copyCoefficientsForRun(const uint8_t* jpeg, size_t size, CompressionRun& run) {
  copyInto(jpeg, size, run.settings, run.metadata,
           [&run](j_compress_ptr target) { installCountingDestination(target, &run, true); });
}

void CompressionJob::setLossless(uint8_t on) {
  // Any nonzero request becomes 1, but without a lossless source the result is 0.
  const uint8_t wanted = on && losslessSource ? 1 : 0;
  if (wanted == lossless) return;
  lossless = wanted;
  // The kept stream was made in the other mode, so it must not serve as this mode's result.
  completed_.reset();
  requestRun();
}
