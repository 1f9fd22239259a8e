// The metadata writer that every whole-file run calls, checked with plain
// libjpeg reading the stream back; and the record reader's bounds.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include <string>
#include <vector>

#include "api/MetadataRecord.h"
#include "api/Owners.h"
#include "engine/job/CompressionJob.h"
#include "engine/metadata/MetadataBlocks.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/reading/MarkerKeeper.h"
#include "helpers/JpegDecode.h"
#include "helpers/ScratchFile.h"
#include "helpers/TestImage.h"

namespace {

// Bytes follow i * 31 + 7 modulo 256, which repeats only every 256 bytes, so a shifted, swapped or
// cut payload no longer compares equal. The identifier overwrites the start, and its length is
// passed separately because identifiers such as "Exif\0\0" contain zero bytes. It must not exceed
// size, since memcpy does not check.
std::vector<uint8_t> filled(size_t size, const char* identifier, size_t identifierBytes) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = uint8_t(i * 31 + 7);
  memcpy(bytes.data(), identifier, identifierBytes);
  return bytes;
}

struct Written {
  std::vector<uint8_t> stream;
  // What writeMetadataMarkers returned, kept beside the stream so a test can hold the claim
  // against real bytes.
  size_t reported = 0;
};

// A small gray image compressed with the metadata written as a run writes it.
Written compressWith(const MetadataToWrite& metadata) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The standard error manager exits the process on a fatal error, so a stream libjpeg rejects
  // ends the test run instead of failing one expectation.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* stream = nullptr;
  unsigned long length = 0;
  // With a null buffer and zero length libjpeg allocates the output itself and may replace it as
  // it grows. The two variables are final only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &stream, &length);
  cinfo.image_width = cinfo.image_height = 16;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  Written written;
  // libjpeg accepts extra markers only after jpeg_start_compress and before the first scanline. By
  // then it has written its own JFIF marker, which is why every order read back begins with E0.
  written.reported = writeMetadataMarkers(&cinfo, metadata);
  uint8_t row[16] = {};
  for (int y = 0; y < 16; y++) {
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Destroying the compressor does not release the memory destination's buffer, so it is copied
  // here and then freed by hand.
  written.stream.assign(stream, stream + length);
  free(stream);
  return written;
}

// The markers of a stream before its frame, as "E1 E1 E2 ..." and the profile.
struct ReadBack {
  std::string order;
  std::vector<uint8_t> profile;
  std::vector<std::vector<uint8_t>> payloads;
};

ReadBack readBack(const std::vector<uint8_t>& stream) {
  ReadBack back;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), stream.size());
  // Saving must be requested before jpeg_read_header, which otherwise skips these markers. The
  // 0xFFFF limit exceeds the largest possible payload, 65533 bytes, so none is truncated.
  for (int marker = JPEG_APP0; marker <= JPEG_APP0 + 15; marker++)
    jpeg_save_markers(&cinfo, marker, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  char name[8];
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    snprintf(name, sizeof name, "%02X ", m->marker);
    back.order += name;
    // The saved data belongs to the decompressor and goes away with it, hence the copy.
    back.payloads.emplace_back(m->data, m->data + m->data_length);
  }
  JOCTET* profile = nullptr;
  unsigned int length = 0;
  // Joins the saved E2 chunks by their sequence numbers into a malloc'd block the caller frees.
  // Without a profile it returns false and back.profile stays empty.
  if (jpeg_read_icc_profile(&cinfo, &profile, &length)) {
    back.profile.assign(profile, profile + length);
    free(profile);
  }
  jpeg_destroy_decompress(&cinfo);
  return back;
}

TEST(MetadataMarkers, KindsAreWrittenInTheUsualOrderAndTheProfileInChunks) {
  const std::vector<uint8_t> exif = filled(300, "Exif\0\0", 6);
  const std::vector<uint8_t> xmp = filled(500, "http://ns.adobe.com/xap/1.0/", 29);
  const std::vector<uint8_t> iptc = filled(60, "Photoshop 3.0", 14);
  const std::vector<uint8_t> comment = filled(9, "c", 1);
  // A chunk carries at most 65519 profile bytes, so 140000 splits into 65519, 65519 and 8962.
  const std::vector<uint8_t> profile = filled(140000, "", 0);  // three chunks
  // One byte more than a marker can hold: the two-byte length field counts itself, leaving 65533
  // for the payload.
  const std::vector<uint8_t> tooLarge = filled(65534, "Exif\0\0", 6);
  MetadataRecordBuilder record;
  // Stored out of order: the file's order is the writer's.
  record.append(MetadataComment, comment.data(), comment.size());
  record.append(MetadataIptc, iptc.data(), iptc.size());
  record.append(MetadataIcc, profile.data(), profile.size());
  record.append(MetadataExif, tooLarge.data(), tooLarge.size());
  record.append(MetadataXmp, xmp.data(), xmp.size());
  record.appendDropped(0xE1, 0, DropUnrecognised, 65533);
  record.append(MetadataExif, exif.data(), exif.size());

  MetadataToWrite metadata{record.bytes(), record.size(), MetadataChoice()};
  const Written plain = compressWith(MetadataToWrite());
  const Written written = compressWith(metadata);
  const ReadBack back = readBack(written.stream);
  // E0 is payload 0, Exif 1, XMP 2, the profile chunks 3 to 5, IPTC 6 and the comment 7. The
  // oversized Exif and the dropped entry leave no marker, and neither stops the entries stored
  // after them.
  EXPECT_EQ(back.order, "E0 E1 E1 E2 E2 E2 ED FE ");
  ASSERT_EQ(back.payloads.size(), 8u);
  EXPECT_EQ(back.payloads[1], exif);
  EXPECT_EQ(back.payloads[2], xmp);
  EXPECT_EQ(back.payloads[6], iptc);
  EXPECT_EQ(back.payloads[7], comment);
  EXPECT_EQ(back.profile, profile);
  // Both streams hold the same image, so their difference in size is exactly the metadata.
  EXPECT_EQ(written.reported, written.stream.size() - plain.stream.size());
  EXPECT_EQ(metadataMarkerBytes(metadata), written.reported);

  metadata.choice.keepProfile = false;
  EXPECT_EQ(readBack(compressWith(metadata).stream).order, "E0 E1 E1 ED FE ");
  // Starting again from the default choice brings the profile back before the descriptive kinds
  // are switched off.
  metadata.choice = MetadataChoice();
  metadata.choice.keepDescriptive = false;
  const Written profileOnly = compressWith(metadata);
  EXPECT_EQ(readBack(profileOnly.stream).order, "E0 E2 E2 E2 ");
  // Each chunk adds 18 bytes: 2 of marker, 2 of length, 12 of ICC identifier, 1 of sequence number
  // and 1 of chunk count. That makes 140000 + 54 = 140054.
  EXPECT_EQ(profileOnly.reported, profile.size() + 3 * 18);
}

// A record is read only as far as its header and its entries agree with the
// bytes there are: a writer must never copy from past a host's block.
TEST(MetadataRecord, ReaderStaysInsideTheBytesItIsGiven) {
  MetadataRecordBuilder record;
  const std::vector<uint8_t> comment = filled(40, "c", 1);
  record.append(MetadataComment, comment.data(), comment.size());
  record.append(MetadataComment, comment.data(), comment.size());
  std::vector<uint8_t> bytes(record.bytes(), record.bytes() + record.size());

  struct Case {
    const char* what;
    size_t available;
    int entries;
  } cases[] = {
      {"whole", bytes.size(), 2},
      {"a byte short: the header claims more than there is", bytes.size() - 1, 0},
      {"shorter than a header", 11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MetadataReader reader(bytes.data(), c.available);
    MetadataEntry entry;
    int entries = 0;
    while (reader.next(&entry)) entries++;
    EXPECT_EQ(entries, c.entries);
  }

  // The second entry claims more bytes than the record holds: the walk stops.
  putMetadataLe32(&bytes[12 + 8 + 40 + 4], 41);
  // The changed field, at offset 64, is the second entry's length, past the 12-byte header, the
  // first entry's 8 + 40 bytes and 4 bytes of its own header. Only 40 payload bytes remain, so 41
  // is one too many, while the header's total still agrees.
  MetadataReader reader(bytes.data(), bytes.size());
  MetadataEntry entry;
  EXPECT_TRUE(reader.next(&entry));
  EXPECT_FALSE(reader.next(&entry));
  // A writer given that record writes the first comment alone.
  const MetadataToWrite metadata{bytes.data(), bytes.size(), MetadataChoice()};
  EXPECT_EQ(readBack(compressWith(metadata).stream).order, "E0 FE ");
}

// Two 600-byte comments under a budget of 1,000 bytes: the first is kept, the
// second is reported as dropped, and the image still decodes whole.
TEST(MarkerKeeper, MarkersPastTheBudgetAreDroppedAndTheImageDecodes) {
  const std::vector<uint8_t> comment = filled(600, "c", 1);
  MetadataRecordBuilder source;
  source.append(MetadataComment, comment.data(), comment.size());
  source.append(MetadataComment, comment.data(), comment.size());
  const Written file = compressWith(MetadataToWrite{source.bytes(), source.size(), {}});

  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.stream.data(), file.stream.size());
  MarkerKeeper keeper(1000);
  // Has to come before jpeg_read_header, which is where the markers are parsed.
  keeper.install(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  MetadataRecordBuilder record;
  // Collected before jpeg_finish_decompress, which releases libjpeg's list of saved markers.
  collectMetadata(&cinfo, record);
  jpeg_start_decompress(&cinfo);
  // Enough for exactly one row of the 16-pixel, one-component image from compressWith; a wider or
  // colour image would overrun it.
  uint8_t row[16];
  JSAMPROW rows[1] = {row};
  while (cinfo.output_scanline < cinfo.output_height)
    ASSERT_EQ(jpeg_read_scanlines(&cinfo, rows, 1), 1u);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);

  MetadataReader reader(record.bytes(), record.size());
  MetadataEntry entry;
  ASSERT_TRUE(reader.next(&entry));
  EXPECT_EQ(entry.kind, MetadataComment);
  EXPECT_EQ(std::vector<uint8_t>(entry.payload, entry.payload + entry.length), comment);
  // The dropped comment is an entry of the record too, following the kept one, and
  // readDroppedMetadata unpacks it.
  ASSERT_TRUE(reader.next(&entry));
  DroppedMetadata dropped;
  ASSERT_TRUE(readDroppedMetadata(entry, &dropped));
  EXPECT_EQ(dropped.marker, JPEG_COM);
  EXPECT_EQ(dropped.reason, DropNoRoom);
  EXPECT_EQ(dropped.bytes, 600u);
  EXPECT_FALSE(reader.next(&entry));
}

// The job's whole-file runs write the document's metadata: a measuring run
// (the target search's trials) counts exactly the bytes a write puts on disk.
TEST(MetadataMarkers, JobsMeasureAndWriteTheSameMetadata) {
  // Large enough for two chunks, 65519 and 4481 bytes, so the per-chunk overhead is measured as
  // well.
  const std::vector<uint8_t> profile = filled(70000, "", 0);
  const std::vector<uint8_t> comment = filled(12, "c", 1);
  MetadataRecordBuilder record;
  record.append(MetadataIcc, profile.data(), profile.size());
  record.append(MetadataComment, comment.data(), comment.size());
  TestImage image = colourImage(40, 24);
  CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes, nullptr, 0);
  job.setMode(RunMeasure);
  job.run();
  // The size without metadata, the baseline for the subtraction below.
  const uint32_t bare = job.bytesWritten;

  job.metadata = MetadataToWrite{record.bytes(), record.size(), MetadataChoice()};
  job.setMode(RunMeasure);
  job.run();
  const uint32_t measured = job.bytesWritten;
  EXPECT_EQ(measured - bare, metadataMarkerBytes(job.metadata));

  ScratchFile file;
  OwnedHandle handle(file.open(GENERIC_WRITE));
  ASSERT_TRUE(handle.valid());
  // The job only borrows the handle; the test keeps ownership and closes it after the run.
  job.setOutputFile(handle.get());
  job.setMode(RunWrite);
  job.run();
  handle.close();
  const std::vector<uint8_t> written = readWholeFile(file.path());
  EXPECT_EQ(written.size(), measured);
  EXPECT_EQ(readBack(written).profile, profile);
}

}  // namespace
