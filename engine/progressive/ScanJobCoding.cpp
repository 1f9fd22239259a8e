#include "engine/progressive/ScanJobCoding.h"

#include "engine/codec/CodecErrors.h"
#include "engine/codec/LibrarySettings.h"
#include "support/ErrorCodes.h"

namespace {

constexpr uint64_t endMarkerBytes = 2;  // EOI, the stream's last two bytes

// The library calls its progress monitor before every row of iMCUs of every
// pass (jcapimin.c's jpeg_finish_compress), statistics passes included, which
// write nothing to the destination.
struct JobProgress {
  jpeg_progress_mgr pub;
  JobStop stop;
};

void checkStop(j_common_ptr cinfo) {
  if (reinterpret_cast<JobProgress*>(cinfo->progress)->stop.raised()) throw errUserCanceled;
}

void describe(j_compress_ptr cinfo, const ProgressiveInput& input) {
  cinfo->image_width = input.shape.width;
  cinfo->image_height = input.shape.height;
  cinfo->input_components = input.shape.gray ? 1 : 3;
  cinfo->in_color_space = input.shape.gray ? JCS_GRAYSCALE : JCS_RGB;
  CompressionSettings settings = input.settings;
  settings.progressive = 1;
  applySettings(cinfo, settings, SettingsUse::wholeFile);
}

}  // namespace

std::vector<jpeg_scan_info> progressiveScript(const ProgressiveInput& input) {
  if (input.script)
    return std::vector<jpeg_scan_info>(input.script, input.script + input.scanCount);
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  describe(compressor.get(), input);
  return std::vector<jpeg_scan_info>(compressor->scan_info,
                                     compressor->scan_info + compressor->num_scans);
}

uint64_t codeScanJob(const ProgressiveInput& input, const ScanJob& job, JobStop stop) {
  // These records outlive the compressor, which the owner destroys first.
  ScanCount count(job.leadIn, stop);
  JobProgress progress = {{checkStop, 0, 0, 0, 0}, stop};
  PlaneLending lending(*input.planes, job.scans.data(), int(job.leadIn));
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  installScanCountDestination(compressor.get(), &count);
  compressor->progress = &progress.pub;
  describe(compressor.get(), input);
  // The library keeps only the pointer: the job's scans outlive the compression.
  compressor->scan_info = job.scans.data();
  compressor->num_scans = int(job.scans.size());
  lending.lendTo(compressor.get());
  jpeg_write_coefficients(compressor.get(), lending.arrays());
  lending.checkCover(compressor.get());
  // The lead-in's bytes are not counted: only the job with the header needs
  // the metadata.
  if (job.countsHeader) writeMetadataMarkers(compressor.get(), input.metadata);
  jpeg_finish_compress(compressor.get());
  if (job.countsHeader) return count.bytes;
  if (!count.countedStart.found() || count.bytes < count.countedStart.offset() + endMarkerBytes)
    throw errGeneric;
  return count.bytes - count.countedStart.offset() - endMarkerBytes;
}
