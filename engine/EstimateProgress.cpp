/*
 * Lets a dialog run pump messages and stop while the library works, by turning its progress
 * callbacks into pauses of the job.
 */
#include "engine/EstimateProgress.h"

#include "engine/CompressionJob.h"

namespace {

void pauseAtRowGroup(j_common_ptr cinfo) {
  auto* progress = reinterpret_cast<EstimateProgress*>(cinfo->progress);
  progress->job->pauseEstimate(reinterpret_cast<j_compress_ptr>(cinfo), RunWork::finishing);
}

}  // namespace

void installEstimateProgress(j_compress_ptr cinfo, EstimateProgress* progress,
                             CompressionJob* job) {
  progress->pub = {};
  progress->pub.progress_monitor = pauseAtRowGroup;
  progress->job = job;
  // The library keeps this pointer, so the record must outlive the compression.
  cinfo->progress = &progress->pub;
}
