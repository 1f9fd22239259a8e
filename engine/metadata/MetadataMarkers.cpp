/*
 * Writes the kept entries of a metadata record as JPEG markers, or only adds up their bytes. Both
 * public functions go through forEachKept, which picks and orders the entries, and both take sizes
 * from bytesOnDisk, so a change to either reaches the count and the file together.
 */
#include "engine/metadata/MetadataMarkers.h"

#include "api/MetadataRecord.h"

namespace {

// A marker's 16-bit length field counts its own two bytes: 65535 - 2.
constexpr unsigned largestMarkerPayload = 65533;
// jpeg_write_icc_profile's chunks: 14 bytes of header each, at most 255.
constexpr size_t iccChunkHeaderBytes = 14;
constexpr size_t largestIccChunkData = largestMarkerPayload - iccChunkHeaderBytes;
constexpr size_t largestProfile = 255 * largestIccChunkData;
// Two bytes of marker code and two of length.
constexpr size_t markerHeaderBytes = 4;

struct KindOnDisk {
  uint8_t kind;
  int marker;
};

// The order of the kinds in the file.
const KindOnDisk writeOrder[] = {
    {MetadataExif, JPEG_APP0 + 1},         {MetadataXmp, JPEG_APP0 + 1},
    {MetadataXmpExtension, JPEG_APP0 + 1}, {MetadataIcc, JPEG_APP0 + 2},
    {MetadataIptc, JPEG_APP0 + 13},        {MetadataComment, JPEG_COM},
};

bool kept(uint8_t kind, const MetadataChoice& choice) {
  return kind == MetadataIcc ? choice.keepProfile : choice.keepDescriptive;
}

// The bytes an entry takes in the file; 0 when it cannot be written.
size_t bytesOnDisk(const MetadataEntry& entry) {
  // A profile pays for headers once per chunk: 100000 bytes need 2 chunks, so 100000 + 2 * 18 =
  // 100036.
  if (entry.kind == MetadataIcc) {
    if (entry.length == 0 || entry.length > largestProfile) return 0;
    const size_t chunks = (entry.length + largestIccChunkData - 1) / largestIccChunkData;
    return entry.length + chunks * (markerHeaderBytes + iccChunkHeaderBytes);
  }
  if (entry.length > largestMarkerPayload) return 0;
  return entry.length + markerHeaderBytes;
}

// Calls `act` for each entry to write, in file order, with its marker.
template <typename Act>
void forEachKept(const MetadataToWrite& metadata, Act act) {
  // The record is read from its start once per kind, which groups the kinds while each keeps its
  // record order.
  for (const KindOnDisk& kind : writeOrder) {
    if (!kept(kind.kind, metadata.choice)) continue;
    MetadataReader reader(metadata.record, metadata.recordBytes);
    MetadataEntry entry;
    while (reader.next(&entry))
      if (entry.kind == kind.kind && bytesOnDisk(entry) != 0) act(entry, kind.marker);
  }
}

}  // namespace

size_t writeMetadataMarkers(j_compress_ptr cinfo, const MetadataToWrite& metadata) {
  size_t written = 0;
  forEachKept(metadata, [&](const MetadataEntry& entry, int marker) {
    if (entry.kind == MetadataIcc) {
      jpeg_write_icc_profile(cinfo, entry.payload, entry.length);
    } else {
      jpeg_write_marker(cinfo, marker, entry.payload, entry.length);
    }
    // Computed, not measured from the output, so bytesOnDisk must match how the library splits a
    // profile.
    written += bytesOnDisk(entry);
  });
  return written;
}

size_t metadataMarkerBytes(const MetadataToWrite& metadata) {
  size_t bytes = 0;
  forEachKept(metadata, [&](const MetadataEntry& entry, int) { bytes += bytesOnDisk(entry); });
  return bytes;
}
