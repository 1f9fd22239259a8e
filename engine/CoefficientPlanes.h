// Quantised DCT coefficients held by whoever made them (a decoder's arrays, a
// re-quantised DCT), lent read-only to compressions that write them through
// jpeg_write_coefficients. Any number of compressors may read the same planes
// at once: the library only ever reads a transcoded image's blocks (jctrans.c
// fills its edge padding in blocks of its own), and the access method given
// here reads the plane's record without writing it.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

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

// The handles jpeg_write_coefficients takes for the planes.
struct PlaneHandles {
  jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
};

// Makes cinfo's next compression read its blocks from `planes`: the memory
// manager's access_virt_barray is replaced, and the answer is to be passed to
// jpeg_write_coefficients. Call after jpeg_create_compress; the planes must
// outlive the compression.
PlaneHandles lendPlanes(j_compress_ptr cinfo, const CoefficientPlanes& planes);

// After jpeg_write_coefficients has laid out the frame: throws errParameter
// unless every component of cinfo has a plane of its shape.
void checkPlanesCover(j_compress_ptr cinfo, const CoefficientPlanes& planes);
