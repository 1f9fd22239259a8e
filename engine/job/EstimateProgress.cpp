/*
 * Routes libjpeg's progress callback to an estimate run's checkpoint, finding the run through
 * cinfo->progress, so a stop can take effect between blocks of output.
 */
#include "engine/job/EstimateProgress.h"

#include "engine/job/EstimateRun.h"

namespace {

void checkAtRowGroup(j_common_ptr cinfo) {
  auto* progress = reinterpret_cast<EstimateProgress*>(cinfo->progress);
  progress->run->checkpoint(reinterpret_cast<j_compress_ptr>(cinfo));
}

}  // namespace

void installEstimateProgress(j_compress_ptr cinfo, EstimateProgress* progress, EstimateRun* run) {
  progress->pub = {};
  progress->pub.progress_monitor = checkAtRowGroup;
  progress->run = run;
  cinfo->progress = &progress->pub;
}
