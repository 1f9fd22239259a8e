#include "engine/CoefficientPlanes.h"

#include <jerror.h>

#include "engine/CodecErrors.h"
#include "support/ErrorCodes.h"

namespace {

// The planes are in memory: an access is a pointer to the first row asked
// for. Rows are never written, whatever `writable` says, since the library
// asks for them read-only when it transcodes.
JBLOCKARRAY accessPlane(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION firstRow,
                        JDIMENSION rowCount, boolean) {
  const auto* plane = reinterpret_cast<const CoefficientPlane*>(handle);
  if (firstRow > plane->rowCount || rowCount > plane->rowCount - firstRow) {
    abortCodec(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  }
  return const_cast<JBLOCKARRAY>(plane->rows + firstRow);
}

}  // namespace

PlaneHandles lendPlanes(j_compress_ptr cinfo, const CoefficientPlanes& planes) {
  cinfo->mem->access_virt_barray = accessPlane;
  PlaneHandles handles;
  for (int i = 0; i < planes.count && i < MAX_COMPONENTS; i++) {
    handles.arrays[i] =
        reinterpret_cast<jvirt_barray_ptr>(const_cast<CoefficientPlane*>(&planes.planes[i]));
  }
  return handles;
}

namespace {

JDIMENSION roundUp(JDIMENSION value, int multiple) {
  const JDIMENSION m = JDIMENSION(multiple);
  return (value + m - 1) / m * m;
}

}  // namespace

void checkPlanesCover(j_compress_ptr cinfo, const CoefficientPlanes& planes) {
  if (planes.count != cinfo->num_components) throw errParameter;
  for (int i = 0; i < planes.count; i++) {
    const jpeg_component_info& component = cinfo->comp_info[i];
    const CoefficientPlane& plane = planes.planes[i];
    // Wider than a row of MCUs would be planes of another sampling.
    const bool fits =
        plane.rows && plane.blocksPerRow >= component.width_in_blocks &&
        plane.blocksPerRow <= roundUp(component.width_in_blocks, component.h_samp_factor) &&
        plane.rowCount == roundUp(component.height_in_blocks, component.v_samp_factor);
    if (!fits) throw errParameter;
  }
}
