#include "engine/codec/CoefficientPlanes.h"

#include <jerror.h>

#include <new>

#include "engine/codec/CodecErrors.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int mostSampling = 4;  // the largest sampling factor the library takes

JDIMENSION roundUp(JDIMENSION value, int multiple) {
  const JDIMENSION m = JDIMENSION(multiple);
  return (value + m - 1) / m * m;
}

// The whole planes are in memory: an access is a pointer to the first row
// asked for. Rows are never written, whatever `writable` says, since the
// library asks for them read-only when it transcodes.
JBLOCKARRAY accessPlane(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION firstRow,
                        JDIMENSION rowCount, boolean) {
  const auto* lending = static_cast<const PlaneLending*>(cinfo->client_data);
  return lending->rowsFor(cinfo, *reinterpret_cast<const CoefficientPlane*>(handle), firstRow,
                          rowCount);
}

bool sameScan(j_compress_ptr cinfo, const jpeg_scan_info& scan) {
  if (cinfo->comps_in_scan != scan.comps_in_scan || cinfo->Ss != scan.Ss || cinfo->Se != scan.Se ||
      cinfo->Ah != scan.Ah || cinfo->Al != scan.Al)
    return false;
  for (int i = 0; i < scan.comps_in_scan; i++)
    if (cinfo->cur_comp_info[i]->component_index != scan.component_index[i]) return false;
  return true;
}

}  // namespace

PlaneLending::PlaneLending(const CoefficientPlanes& planes, const jpeg_scan_info* blankScans,
                           int blankCount)
    : planes_(planes), blankScans_(blankScans), blankCount_(blankCount) {
  JDIMENSION widest = 1;
  for (int i = 0; i < planes.count && i < MAX_COMPONENTS; i++) {
    arrays_[i] =
        reinterpret_cast<jvirt_barray_ptr>(const_cast<CoefficientPlane*>(&planes.planes[i]));
    if (planes.planes[i].blocksPerRow > widest) widest = planes.planes[i].blocksPerRow;
  }
  if (blankCount == 0) return;
  try {
    zeroRow_.assign(size_t(widest) * DCTSIZE2, 0);
    zeroRows_.assign(mostSampling, reinterpret_cast<JBLOCKROW>(zeroRow_.data()));
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}

void PlaneLending::lendTo(j_compress_ptr cinfo) {
  cinfo->client_data = this;
  cinfo->mem->access_virt_barray = accessPlane;
}

// The library's per-scan fields (comps_in_scan, cur_comp_info, Ss, Se, Ah,
// Al) describe the scan being coded whenever it reads blocks; no two scans of
// a valid script share them all.
bool PlaneLending::inBlankScan(j_compress_ptr cinfo) const {
  for (int i = 0; i < blankCount_; i++)
    if (sameScan(cinfo, blankScans_[i])) return true;
  return false;
}

JBLOCKARRAY PlaneLending::rowsFor(j_common_ptr cinfo, const CoefficientPlane& plane,
                                  JDIMENSION firstRow, JDIMENSION rowCount) const {
  if (firstRow > plane.rowCount || rowCount > plane.rowCount - firstRow)
    abortCodec(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  if (blankCount_ && !cinfo->is_decompressor &&
      inBlankScan(reinterpret_cast<j_compress_ptr>(cinfo))) {
    if (rowCount > JDIMENSION(mostSampling)) abortCodec(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    return const_cast<JBLOCKARRAY>(zeroRows_.data());
  }
  return const_cast<JBLOCKARRAY>(plane.rows + firstRow);
}

void PlaneLending::checkCover(j_compress_ptr cinfo) const {
  if (planes_.count != cinfo->num_components) throw errParameter;
  for (int i = 0; i < planes_.count; i++) {
    const jpeg_component_info& component = cinfo->comp_info[i];
    const CoefficientPlane& plane = planes_.planes[i];
    // Wider than a row of MCUs would be planes of another sampling.
    const bool fits =
        plane.rows && plane.blocksPerRow >= component.width_in_blocks &&
        plane.blocksPerRow <= roundUp(component.width_in_blocks, component.h_samp_factor) &&
        plane.rowCount == roundUp(component.height_in_blocks, component.v_samp_factor);
    if (!fits) throw errParameter;
  }
}
