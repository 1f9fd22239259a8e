/*
 * Gathers a job's image, mask and metadata into one record that borrows the job's buffers; the
 * blur is requested only when regions matter and a mask exists.
 */
#include "engine/job/JobSizingSource.h"

#include "engine/job/CompressionJob.h"

SizingSource sizingSourceOf(CompressionJob& job, bool forRegions) {
  SizingSource source;
  source.shape = {job.width, job.height, job.gray != 0};
  source.pixels = job.pixels;
  source.rowBytes = job.rowBytes;
  source.mask = job.mask;
  source.maskRowBytes = job.maskRowBytes;
  source.metadata = job.metadata;
  if (forRegions && job.mask) source.blurred = job.blurredSource();
  return source;
}
