// The generated tables of the "Smaller file" coding: the properties the coder
// relies on at every quality, and a plain libjpeg compression that takes them
// (jpeg_add_quant_table, baseline), decodes, and reads them back unchanged.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include <vector>

#include "engine/codec/TunedTables.h"
#include "helpers/TestImage.h"

namespace {

// Both arrays are in natural order, the one jpeg_add_quant_table takes and quantval holds, so they
// can be compared index for index with what is read back.
struct Tables {
  uint16_t luma[DCTSIZE2];
  uint16_t chroma[DCTSIZE2];
};

Tables tablesAt(int quality) {
  Tables t;
  tunedQuantTables(quality, t.luma, t.chroma);
  return t;
}

bool sameTables(const Tables& a, const Tables& b) {
  for (int i = 0; i < DCTSIZE2; ++i) {
    if (a.luma[i] != b.luma[i] || a.chroma[i] != b.chroma[i]) return false;
  }
  return true;
}

TEST(TunedTables, EveryValueFitsABaselineFileAtEveryQuality) {
  for (int quality = 0; quality <= 100; ++quality) {
    const Tables t = tablesAt(quality);
    for (int i = 0; i < DCTSIZE2; ++i) {
      // A 0 could not be divided by, and more than 255 would need 16-bit table entries, which
      // baseline does not allow.
      EXPECT_GE(t.luma[i], 1) << "quality " << quality << " luma " << i;
      EXPECT_LE(t.luma[i], 255) << "quality " << quality << " luma " << i;
      EXPECT_GE(t.chroma[i], 1) << "quality " << quality << " chroma " << i;
      EXPECT_LE(t.chroma[i], 255) << "quality " << quality << " chroma " << i;
    }
  }
}

TEST(TunedTables, QualityHundredIsAllOnes) {
  const Tables t = tablesAt(100);
  for (int i = 0; i < DCTSIZE2; ++i) {
    EXPECT_EQ(t.luma[i], 1) << i;
    EXPECT_EQ(t.chroma[i], 1) << i;
  }
}

TEST(TunedTables, QualitiesOutsideTheRangeAreClamped) {
  EXPECT_TRUE(sameTables(tablesAt(-1), tablesAt(0)));
  EXPECT_TRUE(sameTables(tablesAt(-100000), tablesAt(0)));
  EXPECT_TRUE(sameTables(tablesAt(101), tablesAt(100)));
  EXPECT_TRUE(sameTables(tablesAt(100000), tablesAt(100)));
}

// A higher quality never quantises a coefficient more coarsely, and the scale
// does move: the lowest quality is far coarser than the highest.
TEST(TunedTables, NoValueGrowsAsTheQualityRises) {
  // Comparing neighbours is enough: if no single step up raises a value, no longer one does. The
  // loop starts at 1 because each pass also looks at quality - 1.
  for (int quality = 1; quality <= 100; ++quality) {
    const Tables lower = tablesAt(quality - 1);
    const Tables higher = tablesAt(quality);
    for (int i = 0; i < DCTSIZE2; ++i) {
      EXPECT_LE(higher.luma[i], lower.luma[i]) << "quality " << quality << " luma " << i;
      EXPECT_LE(higher.chroma[i], lower.chroma[i]) << "quality " << quality << " chroma " << i;
    }
  }
  const Tables low = tablesAt(10);
  const Tables middle = tablesAt(50);
  // Tables that were the same at every quality would pass the loop above, so these two checks ask
  // for a real drop.
  EXPECT_GT(low.luma[0], middle.luma[0]);
  EXPECT_GT(middle.luma[0], tablesAt(95).luma[0]);
}

// pub must stay the first member: libjpeg knows only the address of pub, and jumpBack casts it
// back to the whole struct.
struct JumpingErrors {
  jpeg_error_mgr pub;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the details of the error are still at hand, and the jump lands in the setjmp branch of the
// function that made the call.
void jumpBack(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JumpingErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  longjmp(errors->back, 1);
}

// Keeps libjpeg's warnings and trace messages off stderr, where its default handler would print
// them.
void ignoreMessage(j_common_ptr, int) {}

// A 4:2:0 baseline compression with our tables in slots 0 (Y) and 1 (Cb, Cr),
// as the coder sets them; empty when libjpeg refused.
std::vector<uint8_t> compressWith(const Tables& t, TestImage& image) {
  // Zeroed so that the error branch can call jpeg_destroy_compress even if creation itself failed.
  jpeg_compress_struct cinfo = {};
  JumpingErrors errors = {};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jumpBack;
  errors.pub.emit_message = ignoreMessage;
  // A null buffer makes jpeg_mem_dest allocate one and enlarge it as needed. It belongs to the
  // caller, so both ways out of this function free it.
  unsigned char* stream = nullptr;
  unsigned long size = 0;
  // Must come before the first library call that can fail, as jumpBack needs a filled jmp_buf to
  // return to.
  if (setjmp(errors.back)) {
    ADD_FAILURE() << "compression: " << errors.message;
    jpeg_destroy_compress(&cinfo);
    free(stream);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &stream, &size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already. It also installs the library's default quantisation
  // tables, so ours must be added after it or they would be replaced.
  jpeg_set_defaults(&cinfo);
  unsigned int luma[DCTSIZE2];
  unsigned int chroma[DCTSIZE2];
  for (int i = 0; i < DCTSIZE2; ++i) {
    luma[i] = t.luma[i];
    chroma[i] = t.chroma[i];
  }
  // A scale of 100 percent keeps each value: 17 becomes (17 × 100 + 50) / 100 = 17. TRUE limits
  // values to 255, which changes nothing for tables within 1 to 255.
  jpeg_add_quant_table(&cinfo, 0, luma, 100, TRUE);
  jpeg_add_quant_table(&cinfo, 1, chroma, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = image.pixel(0, cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Copied only after jpeg_finish_compress, which sets the final buffer and size.
  std::vector<uint8_t> bytes(stream, stream + size);
  free(stream);
  return bytes;
}

// Decodes the whole stream and gives the tables of its slots 0 and 1, in
// natural order, as its DQT markers carry them.
bool decodeTables(const std::vector<uint8_t>& stream, Tables* read, uint32_t* rows) {
  jpeg_decompress_struct dinfo = {};
  JumpingErrors errors = {};
  dinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jumpBack;
  errors.pub.emit_message = ignoreMessage;
  if (setjmp(errors.back)) {
    ADD_FAILURE() << "decompression: " << errors.message;
    jpeg_destroy_decompress(&dinfo);
    return false;
  }
  jpeg_create_decompress(&dinfo);
  // The library reads from the vector's own memory, so stream has to outlive the decompression.
  jpeg_mem_src(&dinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&dinfo, TRUE);
  EXPECT_FALSE(dinfo.progressive_mode);
  // EXPECT lets the function go on, hence the null checks in the loop below. A missing table is
  // read as zeros, which cannot equal a generated table, whose values start at 1.
  EXPECT_TRUE(dinfo.quant_tbl_ptrs[0] && dinfo.quant_tbl_ptrs[1]);
  EXPECT_EQ(dinfo.comp_info[0].quant_tbl_no, 0);
  EXPECT_EQ(dinfo.comp_info[1].quant_tbl_no, 1);
  EXPECT_EQ(dinfo.comp_info[2].quant_tbl_no, 1);
  for (int i = 0; i < DCTSIZE2; ++i) {
    read->luma[i] = dinfo.quant_tbl_ptrs[0] ? dinfo.quant_tbl_ptrs[0]->quantval[i] : 0;
    read->chroma[i] = dinfo.quant_tbl_ptrs[1] ? dinfo.quant_tbl_ptrs[1]->quantval[i] : 0;
  }
  // The pixels are decoded as well, so the test covers the coded data and not just the header.
  // jpeg_finish_decompress would raise an error if rows were left unread.
  jpeg_start_decompress(&dinfo);
  std::vector<JSAMPLE> row(size_t(dinfo.output_width) * dinfo.output_components);
  while (dinfo.output_scanline < dinfo.output_height) {
    JSAMPROW rowPointer = row.data();
    jpeg_read_scanlines(&dinfo, &rowPointer, 1);
  }
  *rows = dinfo.output_scanline;
  jpeg_finish_decompress(&dinfo);
  jpeg_destroy_decompress(&dinfo);
  return true;
}

TEST(TunedTables, PlainLibjpegWritesThemIntoAFileThatDecodes) {
  // With 4:2:0 sampling an MCU covers 16 × 16 pixels, so 40 × 24 makes 2.5 by 1.5 of them and the
  // partial ones at the right and bottom edges are coded too.
  TestImage image = colourImage(40, 24);
  for (int quality : {0, 1, 10, 30, 50, 75, 90, 95, 99, 100}) {
    SCOPED_TRACE(quality);
    const Tables t = tablesAt(quality);
    const std::vector<uint8_t> stream = compressWith(t, image);
    ASSERT_FALSE(stream.empty());
    Tables read = {};
    uint32_t rows = 0;
    ASSERT_TRUE(decodeTables(stream, &read, &rows));
    EXPECT_EQ(rows, image.height);
    EXPECT_TRUE(sameTables(read, t));
  }
}

}  // namespace
