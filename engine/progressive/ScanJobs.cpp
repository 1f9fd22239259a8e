#include "engine/progressive/ScanJobs.h"

#include <algorithm>

namespace {

// The last successive-approximation bit sent for each coefficient of one
// component so far, -1 for none: what validate_script keeps.
struct BandState {
  int lastBit[DCTSIZE2];
  BandState() { std::fill(lastBit, lastBit + DCTSIZE2, -1); }
  void add(const jpeg_scan_info& scan) {
    for (int k = scan.Ss; k <= scan.Se; k++) lastBit[k] = scan.Al;
  }
};

jpeg_scan_info firstScan(int component, int Ss, int Se, int Al) {
  jpeg_scan_info scan = {};
  scan.comps_in_scan = 1;
  scan.component_index[0] = component;
  scan.Ss = Ss;
  scan.Se = Se;
  scan.Al = Al;
  return scan;
}

// First scans that bring the component's AC coefficients to `state`: one per
// run of coefficients that share their last bit.
void addLeadInFor(int component, const BandState& state, std::vector<jpeg_scan_info>& scans) {
  for (int k = 1; k < DCTSIZE2;) {
    int end = k;
    while (end + 1 < DCTSIZE2 && state.lastBit[end + 1] == state.lastBit[k]) end++;
    if (state.lastBit[k] >= 0) scans.push_back(firstScan(component, k, end, state.lastBit[k]));
    k = end + 1;
  }
}

// Roughly what coding the scan costs: its coefficients, a refinement's twice.
uint64_t weightOf(const jpeg_scan_info& scan, const ComponentBlocks& blocks) {
  uint64_t weight = 0;
  for (int i = 0; i < scan.comps_in_scan; i++) weight += blocks.blocks[scan.component_index[i]];
  return weight * uint64_t(scan.Se - scan.Ss + 1) * (scan.Ah ? 2 : 1);
}

ScanJob jobOf(std::vector<jpeg_scan_info> leadIn, const jpeg_scan_info& scan,
              const ComponentBlocks& blocks) {
  ScanJob job;
  job.scans = std::move(leadIn);
  job.leadIn = unsigned(job.scans.size());
  job.scans.push_back(scan);
  job.weight = weightOf(scan, blocks);
  return job;
}

// The first scan must send every component's DC, so that it alone makes any
// component's AC scans valid.
bool cuttable(const jpeg_scan_info* script, int scanCount, int componentCount) {
  if (scanCount < 2 || componentCount > MAX_COMPS_IN_SCAN) return false;
  const jpeg_scan_info& first = script[0];
  if (first.Ss != 0 || first.Se != 0 || first.Ah != 0 || first.comps_in_scan != componentCount)
    return false;
  for (int i = 0; i < componentCount; i++)
    if (first.component_index[i] != i) return false;
  return true;
}

std::vector<ScanJob> jobPerScan(const jpeg_scan_info* script, int scanCount,
                                const ComponentBlocks& blocks) {
  std::vector<ScanJob> jobs;
  std::vector<jpeg_scan_info> dcBefore;
  BandState states[MAX_COMPS_IN_SCAN];
  for (int i = 0; i < scanCount; i++) {
    const jpeg_scan_info& scan = script[i];
    if (scan.Ss == 0) {
      jobs.push_back(jobOf(dcBefore, scan, blocks));
      dcBefore.push_back(scan);
      continue;
    }
    const int component = scan.component_index[0];
    std::vector<jpeg_scan_info> leadIn(1, script[0]);
    addLeadInFor(component, states[component], leadIn);
    jobs.push_back(jobOf(leadIn, scan, blocks));
    states[component].add(scan);
  }
  jobs.front().countsHeader = true;
  return jobs;
}

}  // namespace

std::vector<ScanJob> scanJobsOf(const jpeg_scan_info* script, int scanCount, int componentCount,
                                const ComponentBlocks& blocks, bool split) {
  if (!split || !cuttable(script, scanCount, componentCount)) {
    ScanJob whole;
    whole.scans.assign(script, script + scanCount);
    whole.countsHeader = true;
    return std::vector<ScanJob>(1, whole);
  }
  std::vector<ScanJob> jobs = jobPerScan(script, scanCount, blocks);
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const ScanJob& a, const ScanJob& b) { return a.weight > b.weight; });
  return jobs;
}
