// A progressive script cut into jobs that compressors can code one beside
// another. Each scan of an optimised progressive stream is coded alone: its
// Huffman tables come from its own statistics and are written just before
// it, and its bit buffer, EOB run and correction bits start afresh
// (jcphuff.c's start_pass_phuff), so a scan's bytes depend only on the
// coefficients and its own parameters. A job is a script the library accepts
// (jcmaster.c's validate_script): scans it only codes to make the rest valid
// (its lead-in), then the scans whose bytes it counts.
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
  uint64_t weight = 0;  // blocks coded over all its scans, for the order of the jobs
};

// The component's blocks in the frame, for the jobs' weights.
struct ComponentBlocks {
  uint64_t blocks[MAX_COMPONENTS] = {};
};

// The script as one job, or, when `split`, as jobs whose counted scans
// together are each of the script's scans once: its DC scans in one job, each
// component's AC scans in others, cut before a refinement scan where the
// lead-in that makes it valid (one first scan per band) costs fewer scans
// than those it replaces. Heaviest job first. The script's first scan must
// be the DC scan of every component, as jpeg_simple_progression writes it;
// otherwise (or with AC and DC scans that it cannot cut) the script stays
// one job.
std::vector<ScanJob> scanJobsOf(const jpeg_scan_info* script, int scanCount, int componentCount,
                                const ComponentBlocks& blocks, bool split);
