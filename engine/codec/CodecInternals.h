// The few records and routines of the library's internals that a kept
// transform leans on. The library installs neither jpegint.h nor jdct.h, so
// their shapes are restated here exactly as libjpeg-turbo 2.1.5 declares them
// (jpegint.h: struct jpeg_forward_dct and struct jpeg_entropy_encoder; jdct.h:
// DCTELEM is 16 bits in a build with SIMD; jsimd.h: the islow entry points),
// and the build fails against any other version.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jconfig.h>
#include <jpeglib.h>

static_assert(LIBJPEG_TURBO_VERSION_NUMBER == 2001005,
              "the internal records below are libjpeg-turbo 2.1.5's");
#ifndef WITH_SIMD
#error "the 16-bit DCT work area below is that of a build with SIMD"
#endif

// The work area of one block's forward DCT: 64 values in natural order.
typedef short DctElement;

struct jpeg_forward_dct {
  void (*start_pass)(j_compress_ptr cinfo);
  void (*forward_DCT)(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY sample_data,
                      JBLOCKROW coef_blocks, JDIMENSION start_row, JDIMENSION start_col,
                      JDIMENSION num_blocks);
};

struct jpeg_entropy_encoder {
  void (*start_pass)(j_compress_ptr cinfo, boolean gather_statistics);
  boolean (*encode_mcu)(j_compress_ptr cinfo, JBLOCKROW* MCU_data);
  void (*finish_pass)(j_compress_ptr cinfo);
};

extern "C" {
// The library's accurate integer DCT in C and its SIMD dispatcher, which the
// library prefers whenever jsimd_can_fdct_islow says yes. libjpeg-turbo keeps
// its SIMD islow transforms bit-exact with the C one.
void jpeg_fdct_islow(DctElement* data);
int jsimd_can_fdct_islow(void);
void jsimd_fdct_islow(DctElement* data);
}

extern "C" {
// jpegint.h: the natural position of each zigzag position, with 16 extra
// entries of 63 after the 64.
extern const int jpeg_natural_order[];
// jchuff.h: the optimal table for the symbol counts `freq` (257 of them, the
// last reserved); it clobbers the counts, as the library's gather pass lets it.
void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);
}
