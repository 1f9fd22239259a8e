#include "engine/progressive/StreamCoefficients.h"

#include <new>

#include "support/ErrorCodes.h"

void StreamCoefficients::checkAbandoned(j_common_ptr cinfo) {
  if (*reinterpret_cast<ReadProgress*>(cinfo->progress)->abandoned) throw errUserCanceled;
}

StreamCoefficients::StreamCoefficients(const uint8_t* stream, size_t bytes,
                                       const volatile LONG* abandoned)
    : progress_{{checkAbandoned, 0, 0, 0, 0}, abandoned} {
  jpeg_create_decompress(decompressor_.get());
  if (abandoned) decompressor_->progress = &progress_.pub;
  jpeg_mem_src(decompressor_.get(), stream, static_cast<unsigned long>(bytes));
  jpeg_read_header(decompressor_.get(), TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(decompressor_.get());
  // A stream cut short is read to its end with zeros after a warning: such
  // blocks are not the file's.
  if (!arrays || decompressor_.errorManager().num_warnings != 0) throw errGeneric;
  pointAtRows(arrays);
}

void StreamCoefficients::pointAtRows(jvirt_barray_ptr* arrays) {
  jpeg_decompress_struct* cinfo = decompressor_.get();
  planes_.count = cinfo->num_components;
  for (int i = 0; i < cinfo->num_components; i++) {
    const jpeg_component_info& component = cinfo->comp_info[i];
    // The decoder asked for its arrays in rows of MCUs (jdcoefct.c) and, with
    // no backing store, holds them whole in memory: pointers to their rows
    // stay put. One access may span at most a row of MCUs.
    const JDIMENSION step = JDIMENSION(component.v_samp_factor);
    const JDIMENSION rowCount = (component.height_in_blocks + step - 1) / step * step;
    try {
      rows_[i].resize(rowCount);
    } catch (const std::bad_alloc&) {
      throw errNoMemory;
    }
    for (JDIMENSION row = 0; row < rowCount; row += step) {
      JBLOCKARRAY access = (*cinfo->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                             arrays[i], row, step, FALSE);
      for (JDIMENSION r = 0; r < step; r++) rows_[i][row + r] = access[r];
    }
    planes_.planes[i] = {rows_[i].data(), rowCount, component.width_in_blocks};
  }
}
