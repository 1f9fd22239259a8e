// Quantised DCT coefficients held by whoever made them (a decoder's arrays, a
// re-quantised DCT), lent read-only to compressions that write them through
// jpeg_write_coefficients. Any number of compressors may read the same planes
// at once: the library only ever reads a transcoded image's blocks (jctrans.c
// fills its edge padding in blocks of its own), and the access method given
// here reads the planes without writing them.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <vector>

// One component's blocks: row r of blocks starts at rows[r]. There are as
// many rows as the component's height in blocks rounded up to its vertical
// sampling factor (the library asks for a whole row of MCUs at the bottom
// edge, though it codes padding of its own there), each row at least the
// component's width in blocks and at most that rounded up to its horizontal
// factor, as a decoder's arrays are.
struct CoefficientPlane {
  const JBLOCKROW* rows = nullptr;
  JDIMENSION rowCount = 0;
  JDIMENSION blocksPerRow = 0;
};

// The planes of an image in the frame's component order.
struct CoefficientPlanes {
  CoefficientPlane planes[MAX_COMPONENTS];
  int count = 0;
};

// The planes lent to one compression, which reads them through the memory
// manager's access_virt_barray. During the scans named blank it reads zero
// blocks instead: scans coded only so that the library accepts the script,
// whose bytes nobody counts, then cost the least they can.
class PlaneLending {
 public:
  // Throws errNoMemory. The planes and the blank scans outlive the lending.
  PlaneLending(const CoefficientPlanes& planes, const jpeg_scan_info* blankScans, int blankCount);
  PlaneLending(const PlaneLending&) = delete;
  PlaneLending& operator=(const PlaneLending&) = delete;

  // Replaces cinfo's access_virt_barray and points its client_data here. Call
  // after jpeg_create_compress; the lending outlives the compression.
  void lendTo(j_compress_ptr cinfo);
  // The handles jpeg_write_coefficients takes.
  jvirt_barray_ptr* arrays() { return arrays_; }
  // After jpeg_write_coefficients has laid out the frame: throws errParameter
  // unless every component of cinfo has a plane of its shape.
  void checkCover(j_compress_ptr cinfo) const;

  // For the access method: the rows to read for the current scan.
  JBLOCKARRAY rowsFor(j_common_ptr cinfo, const CoefficientPlane& plane, JDIMENSION firstRow,
                      JDIMENSION rowCount) const;

 private:
  bool inBlankScan(j_compress_ptr cinfo) const;

  const CoefficientPlanes& planes_;
  const jpeg_scan_info* blankScans_;
  int blankCount_;
  jvirt_barray_ptr arrays_[MAX_COMPONENTS] = {};
  std::vector<JCOEF> zeroRow_;       // blocks of zero coefficients
  std::vector<JBLOCKROW> zeroRows_;  // every one the zero row
};
