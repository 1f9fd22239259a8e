#include "engine/metadata/IccChunks.h"

#include <string.h>

#include "api/MetadataRecord.h"
#include "engine/metadata/MetadataChecks.h"
#include "support/HeapBlock.h"

namespace {

constexpr int app2 = JPEG_APP0 + 2;
// The identifier, the sequence number and the count.
constexpr size_t chunkHeaderBytes = sizeof iccIdentifier + 2;
constexpr int mostChunks = 255;

bool isIccChunk(const jpeg_marker_struct& marker) {
  return marker.marker == app2 && marker.data_length >= chunkHeaderBytes &&
         startsWith(marker.data, marker.data_length, iccIdentifier, sizeof iccIdentifier);
}

// Multi-picture indexes and FlashPix data describe the original file's own
// layout, which a new file does not have.
bool notKeptApp2(const jpeg_marker_struct& marker) {
  return startsWith(marker.data, marker.data_length, "MPF", 4) ||
         startsWith(marker.data, marker.data_length, "FPXR", 5);
}

// What the chunks of the list hold: where each sequence number is, and
// whether the sequence is whole.
struct ChunkSequence {
  const jpeg_marker_struct* chunks[mostChunks + 1] = {};
  size_t dataBytes = 0;  // the chunks' bytes, headers included
  size_t profileBytes = 0;
  int count = 0;
  uint8_t fault = 0;
};

void noteChunk(ChunkSequence& sequence, const jpeg_marker_struct& marker) {
  const int number = marker.data[chunkHeaderBytes - 2];
  const int count = marker.data[chunkHeaderBytes - 1];
  sequence.dataBytes += marker.data_length;
  if (sequence.fault) return;
  if (sequence.count == 0) sequence.count = count;
  if (count == 0 || count != sequence.count || number == 0 || number > count) {
    sequence.fault = DropUnrecognised;
  } else if (sequence.chunks[number]) {
    sequence.fault = DropRepeatedChunk;
  } else {
    sequence.chunks[number] = &marker;
    sequence.profileBytes += marker.data_length - chunkHeaderBytes;
  }
}

void findMissingChunk(ChunkSequence& sequence) {
  for (int number = 1; number <= sequence.count && !sequence.fault; number++)
    if (!sequence.chunks[number]) sequence.fault = DropMissingChunk;
}

// The profile in sequence order; appended only when its header agrees.
void appendProfile(const ChunkSequence& sequence, MetadataRecordBuilder& record) {
  HeapBlock profile(sequence.profileBytes);
  size_t at = 0;
  for (int number = 1; number <= sequence.count; number++) {
    const jpeg_marker_struct* chunk = sequence.chunks[number];
    const size_t length = chunk->data_length - chunkHeaderBytes;
    memcpy(profile.get() + at, chunk->data + chunkHeaderBytes, length);
    at += length;
  }
  const uint8_t fault = checkIccProfile(profile.get(), at);
  if (fault) {
    record.appendDropped(app2, MetadataIcc, fault, sequence.dataBytes);
    return;
  }
  // Bytes past the size the header states belong to no tag: the profile is
  // kept without them, and the cut is said.
  const size_t stated = iccStatedBytes(profile.get(), at);
  if (stated == 0) {
    record.appendDropped(app2, MetadataIcc, DropDisagrees, sequence.dataBytes);
    return;
  }
  record.append(MetadataIcc, profile.get(), stated);
  if (stated < at) record.appendDropped(app2, MetadataIcc, DropTrailingBytes, at - stated);
}

}  // namespace

void collectIccProfile(jpeg_saved_marker_ptr markers, MetadataRecordBuilder& record) {
  ChunkSequence sequence;
  bool any = false;
  for (jpeg_saved_marker_ptr marker = markers; marker; marker = marker->next) {
    if (marker->marker != app2) continue;
    if (marker->original_length > marker->data_length) {
      record.appendDropped(app2, 0, DropNoRoom, marker->original_length);
      continue;
    }
    if (!isIccChunk(*marker)) {
      record.appendDropped(app2, 0, notKeptApp2(*marker) ? DropNotKept : DropUnrecognised,
                           marker->data_length);
      continue;
    }
    any = true;
    noteChunk(sequence, *marker);
  }
  if (!any) return;
  findMissingChunk(sequence);
  if (sequence.fault) {
    record.appendDropped(app2, MetadataIcc, sequence.fault, sequence.dataBytes);
    return;
  }
  appendProfile(sequence, record);
}
