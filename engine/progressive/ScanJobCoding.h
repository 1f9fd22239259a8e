// Codes one job of a parallel progressive size: a compression of the lent
// coefficient planes through jpeg_write_coefficients with the job's script,
// counting only the bytes of the scans the job counts.
#pragma once

#include <stdint.h>

#include <vector>

#include "engine/codec/CoefficientPlanes.h"
#include "engine/codec/CompressorStart.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/progressive/ScanCountDestination.h"
#include "engine/progressive/ScanJobs.h"
#include "engine/settings/CompressionSettings.h"

// What every job of one size reads; nothing in it is written while they run.
struct ProgressiveInput {
  const CoefficientPlanes* planes;
  ImageShape shape;
  CompressionSettings settings;  // progressive
  MetadataToWrite metadata;
  // A script of the caller's in place of the save's own, or null.
  const jpeg_scan_info* script = nullptr;
  int scanCount = 0;
};

// The script a progressive save of these settings codes: the input's own, or
// the library's.
std::vector<jpeg_scan_info> progressiveScript(const ProgressiveInput& input);

// The bytes of the job's counted scans, with the stream's header (metadata
// included) and its end when the job counts them. Throws ErrorCode values:
// errParameter when the planes do not fit the settings' frame, and
// errUserCanceled once `stop` is raised (checked at every row of blocks and
// every output block).
uint64_t codeScanJob(const ProgressiveInput& input, const ScanJob& job, JobStop stop);
