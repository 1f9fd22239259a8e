// A progressive script cut into jobs that compressors can code one beside
// another. Each scan of an optimised progressive stream is coded alone: its
// Huffman tables come from its own statistics and are written just before
// it, and its bit buffer, EOB run and correction bits start afresh
// (jcphuff.c's start_pass_phuff), so a scan's bytes depend only on the
// coefficients and its own parameters. A job is a script the library accepts
// (jcmaster.c's validate_script): scans it only codes to make the rest valid
// (its lead-in, coded over zero blocks: see engine/codec/CoefficientPlanes.h), then
// the scans whose bytes it counts.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <vector>

struct ScanJob {
  std::vector<jpeg_scan_info> scans;  // the lead-in, then the counted scans
  unsigned leadIn = 0;
  // Whether the job's count includes the stream's header and its end: true
  // for the one job that counts the first scan of the script.
  bool countsHeader = false;
  uint64_t weight = 0;  // the counted scans' coefficients, for the order of the jobs
};

// The component's blocks in the frame, for the jobs' weights.
struct ComponentBlocks {
  uint64_t blocks[MAX_COMPONENTS] = {};
};

// The script as one job, or, when `split`, one job for each of its scans:
// the first counts the header; a later DC scan has the DC scans before it as
// its lead-in, an AC scan the first DC scan and one first scan for each band
// of its component's coefficients that share the bit sent last. Heaviest job
// first. Only a script whose first scan sends every component's DC, as
// jpeg_simple_progression's does, is split; another stays one job.
std::vector<ScanJob> scanJobsOf(const jpeg_scan_info* script, int scanCount, int componentCount,
                                const ComponentBlocks& blocks, bool split);
