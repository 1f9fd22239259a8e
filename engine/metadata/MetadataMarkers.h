// Writing a document's metadata into a JPEG stream: the one function that
// every whole-file compression calls right after jpeg_start_compress (which
// has written SOI and the JFIF marker), whether it writes a file or only
// counts its bytes, so that a counted size is the size of the file.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include "engine/metadata/PrintDensity.h"

// Which parts the user keeps: the descriptive blocks (EXIF, XMP, IPTC,
// comments) and the colour profile. Both by default.
struct MetadataChoice {
  bool keepDescriptive = true;
  bool keepProfile = true;
};

// The record to write (api/HostApi.h layout, not owned; null for none), the
// choice and the print resolution for the JFIF marker. A plain value, so that
// any run may take a copy.
struct MetadataToWrite {
  const uint8_t* record = nullptr;
  size_t recordBytes = 0;
  MetadataChoice choice;
  PrintDensity density;
};

// Writes the kept blocks in the usual order, EXIF, XMP, extended XMP, the
// profile (through jpeg_write_icc_profile, in as many chunks as it needs),
// IPTC, comments; each kind in the order the record holds it. Entries that no
// marker can hold are left out. Answers the bytes written, marker headers
// included.
size_t writeMetadataMarkers(j_compress_ptr cinfo, const MetadataToWrite& metadata);

// The bytes writeMetadataMarkers would write.
size_t metadataMarkerBytes(const MetadataToWrite& metadata);
