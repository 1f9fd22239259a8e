// A JPEG file's metadata blocks as the module hands them to a host: EXIF, XMP
// (also extended XMP), IPTC, the ICC profile reassembled from its chunks and
// comments, in the record layout of api/HostApi.h, with an entry for every
// block that was dropped because it was damaged or not recognised. Reading
// never fails for a block's sake: a bad block only becomes a dropped entry.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// A record being built: one malloc block that grows as entries are added.
class MetadataRecordBuilder {
 public:
  MetadataRecordBuilder();
  ~MetadataRecordBuilder();
  MetadataRecordBuilder(const MetadataRecordBuilder&) = delete;
  MetadataRecordBuilder& operator=(const MetadataRecordBuilder&) = delete;

  // Room for a new entry's payload of `length` bytes, to be filled by the
  // caller before the next call. Throws errNoMemory (also for a record that
  // would pass 4 GB).
  uint8_t* appendEntry(uint8_t kind, size_t length);
  void append(uint8_t kind, const uint8_t* payload, size_t length);
  // A dropped block; one like the last entry's (the same marker, kind and
  // reason) is counted in that entry, so that a file of a million empty
  // markers makes one entry, not a million.
  void appendDropped(uint8_t marker, uint8_t claimedKind, uint8_t reason, size_t bytes);

  // Entries other than the header.
  uint32_t entryCount() const { return count_; }
  const uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }
  // Hands the record to a new owner, who frees it with free(); the builder is
  // empty afterwards.
  uint8_t* release();

 private:
  void reserve(size_t more);

  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  uint32_t count_ = 0;
  size_t lastEntry_ = 0;  // where the last entry starts; 0 before the first
};

// After jpeg_read_header: the markers that a MarkerKeeper kept sorted into the
// record.
void collectMetadata(j_decompress_ptr codec, MetadataRecordBuilder& record);
