#include "engine/ScanJobs.h"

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
std::vector<jpeg_scan_info> leadInFor(int component, const BandState& state) {
  std::vector<jpeg_scan_info> scans;
  for (int k = 1; k < DCTSIZE2;) {
    int end = k;
    while (end + 1 < DCTSIZE2 && state.lastBit[end + 1] == state.lastBit[k]) end++;
    if (state.lastBit[k] >= 0) scans.push_back(firstScan(component, k, end, state.lastBit[k]));
    k = end + 1;
  }
  return scans;
}

uint64_t weightOf(const jpeg_scan_info& scan, const ComponentBlocks& blocks) {
  uint64_t weight = 0;
  for (int i = 0; i < scan.comps_in_scan; i++) weight += blocks.blocks[scan.component_index[i]];
  return weight;
}

ScanJob jobOf(const std::vector<jpeg_scan_info>& leadIn, const ComponentBlocks& blocks) {
  ScanJob job;
  job.scans = leadIn;
  job.leadIn = unsigned(leadIn.size());
  for (const jpeg_scan_info& scan : leadIn) job.weight += weightOf(scan, blocks);
  return job;
}

void addCounted(ScanJob& job, const jpeg_scan_info& scan, const ComponentBlocks& blocks) {
  job.scans.push_back(scan);
  job.weight += weightOf(scan, blocks);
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

// The component's AC scans, cut before a refinement where a lead-in of fewer
// scans than the job holds so far makes it valid alone.
void addComponentJobs(const jpeg_scan_info* script, int scanCount, int component,
                      const ComponentBlocks& blocks, std::vector<ScanJob>& jobs) {
  const std::vector<jpeg_scan_info> dcLeadIn(1, script[0]);
  BandState state;
  ScanJob job = jobOf(dcLeadIn, blocks);
  for (int i = 1; i < scanCount; i++) {
    const jpeg_scan_info& scan = script[i];
    if (scan.Ss == 0 || scan.component_index[0] != component) continue;
    if (scan.Ah != 0 && job.scans.size() > job.leadIn) {
      std::vector<jpeg_scan_info> leadIn = leadInFor(component, state);
      if (leadIn.size() < job.scans.size() - 1) {
        jobs.push_back(job);
        leadIn.insert(leadIn.begin(), script[0]);
        job = jobOf(leadIn, blocks);
      }
    }
    addCounted(job, scan, blocks);
    state.add(scan);
  }
  if (job.scans.size() > job.leadIn) jobs.push_back(job);
}

}  // namespace

std::vector<ScanJob> scanJobsOf(const jpeg_scan_info* script, int scanCount, int componentCount,
                                const ComponentBlocks& blocks, bool split) {
  std::vector<ScanJob> jobs;
  if (!split || !cuttable(script, scanCount, componentCount)) {
    ScanJob whole = jobOf(std::vector<jpeg_scan_info>(script, script + scanCount), blocks);
    whole.leadIn = 0;
    whole.countsHeader = true;
    jobs.push_back(whole);
    return jobs;
  }
  ScanJob dc = jobOf({}, blocks);
  dc.countsHeader = true;
  for (int i = 0; i < scanCount; i++)
    if (script[i].Ss == 0) addCounted(dc, script[i], blocks);
  jobs.push_back(dc);
  for (int component = 0; component < componentCount; component++)
    addComponentJobs(script, scanCount, component, blocks, jobs);
  std::stable_sort(jobs.begin(), jobs.end(),
                   [](const ScanJob& a, const ScanJob& b) { return a.weight > b.weight; });
  return jobs;
}
