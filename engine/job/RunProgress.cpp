/*
 * Ties the library's progress callback to a run's checkpoint; the cast back from cinfo->progress
 * holds only because pub is RunProgress's first member.
 */
#include "engine/job/RunProgress.h"

#include "engine/job/CompressionRun.h"

namespace {

void checkAtRowGroup(j_common_ptr cinfo) {
  auto* progress = reinterpret_cast<RunProgress*>(cinfo->progress);
  progress->run->checkpoint(reinterpret_cast<j_compress_ptr>(cinfo));
}

}  // namespace

void installRunProgress(j_compress_ptr cinfo, RunProgress* progress, CompressionRun* run) {
  progress->pub = {};
  progress->pub.progress_monitor = checkAtRowGroup;
  progress->run = run;
  cinfo->progress = &progress->pub;
}
