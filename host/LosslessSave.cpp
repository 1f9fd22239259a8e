#include "host/LosslessSave.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <new>
#include <vector>

#include "api/MetadataRecord.h"
#include "api/Owners.h"
#include "host/HostSequences.h"
#include "host/Interruption.h"
#include "host/PendingFile.h"
#include "host/RevertStore.h"
#include "host/SavePlacement.h"
#include "host/StoredOptionsForgery.h"
#include "host/TextEncoding.h"

namespace {

// The most data bytes one marker holds (its length field counts itself).
constexpr size_t markerBytes = 65533;
constexpr char iccIdentifier[] = "ICC_PROFILE";  // and its NUL: 12 bytes
constexpr size_t iccHeaderBytes = sizeof iccIdentifier + 2;

struct CopyFailure {};

// The library's error manager: a fatal error is thrown out of error_exit
// with its text kept, which the library's documentation allows as long as
// error_exit never returns (the library is built with unwind tables).
struct CopyErrors {
  jpeg_error_mgr manager;
  std::string text;
};

// Warnings (a file cut short, corrupt data) are the open's to tell, which
// it has: the copy keeps what the library read, as a decode shows it.
void ignoreWarning(j_common_ptr, int) {}

[[noreturn]] void throwFatal(j_common_ptr codec) {
  char text[JMSG_LENGTH_MAX];
  (*codec->err->format_message)(codec, text);
  reinterpret_cast<CopyErrors*>(codec->err)->text = text;
  throw CopyFailure{};
}

// Both codec objects and the library's output buffer, released on every path.
class Copier {
 public:
  Copier() {
    source_.err = jpeg_std_error(&sourceErrors_.manager);
    sourceErrors_.manager.error_exit = throwFatal;
    sourceErrors_.manager.emit_message = ignoreWarning;
    target_.err = jpeg_std_error(&targetErrors_.manager);
    targetErrors_.manager.error_exit = throwFatal;
    jpeg_create_decompress(&source_);
    jpeg_create_compress(&target_);
  }
  ~Copier() {
    jpeg_destroy_compress(&target_);
    jpeg_destroy_decompress(&source_);
    free(buffer_);
  }
  Copier(const Copier&) = delete;
  Copier& operator=(const Copier&) = delete;

  // The text of the error that ended the copy.
  std::string errorText() const {
    return !sourceErrors_.text.empty() ? sourceErrors_.text : targetErrors_.text;
  }

  void copy(FILE* file, const std::vector<uint8_t>& metadata, const LosslessChoices& choices,
            std::vector<uint8_t>* bytes) {
    jpeg_stdio_src(&source_, file);
    jpeg_read_header(&source_, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source_);
    // The library's defaults for the file's colour space (its JFIF marker
    // and density when the source had one), the tables and sampling copied.
    jpeg_copy_critical_parameters(&source_, &target_);
    target_.optimize_coding = choices.optimizeHuffman ? TRUE : FALSE;
    if (choices.dpi) {
      target_.density_unit = 1;
      target_.X_density = target_.Y_density = choices.dpi;
    }
    if (choices.progressive) jpeg_simple_progression(&target_);
    jpeg_mem_dest(&target_, &buffer_, &size_);
    jpeg_write_coefficients(&target_, coefficients);
    writeMetadata(metadata);
    jpeg_finish_compress(&target_);
    jpeg_finish_decompress(&source_);
    bytes->assign(buffer_, buffer_ + size_);
  }

 private:
  // The blocks grouped by kind in the order of the kinds' numbers (EXIF,
  // XMP, extended XMP, ICC, IPTC, comments), each kind's in the record's order.
  void writeMetadata(const std::vector<uint8_t>& metadata) {
    for (uint8_t kind = MetadataExif; kind <= MetadataComment; kind++) {
      MetadataReader reader(metadata.data(), metadata.size());
      MetadataEntry entry;
      while (reader.next(&entry))
        if (entry.kind == kind) writeBlock(entry);
    }
  }

  void writeBlock(const MetadataEntry& entry) {
    if (entry.kind == MetadataIcc) return writeProfile(entry.payload, entry.length);
    const int marker = entry.kind == MetadataIptc      ? JPEG_APP0 + 13
                       : entry.kind == MetadataComment ? JPEG_COM
                                                       : JPEG_APP0 + 1;
    // The module keeps no block longer than a marker holds; a record that
    // says otherwise is not the module's.
    if (entry.length > markerBytes) throw CopyFailure{};
    jpeg_write_marker(&target_, marker, entry.payload, entry.length);
  }

  // The profile in APP2 chunks: "ICC_PROFILE\0", the chunk's number from 1,
  // the number of chunks, then up to 65,519 bytes of the profile.
  void writeProfile(const uint8_t* profile, uint32_t length) {
    const size_t room = markerBytes - iccHeaderBytes;
    const size_t chunks = (length + room - 1) / room;
    if (chunks == 0 || chunks > 255) throw CopyFailure{};
    std::vector<uint8_t> chunk(markerBytes);
    for (size_t i = 0; i < chunks; i++) {
      const size_t start = i * room;
      const size_t bytes = length - start < room ? length - start : room;
      memcpy(chunk.data(), iccIdentifier, sizeof iccIdentifier);
      chunk[sizeof iccIdentifier] = uint8_t(i + 1);
      chunk[sizeof iccIdentifier + 1] = uint8_t(chunks);
      memcpy(chunk.data() + iccHeaderBytes, profile + start, bytes);
      jpeg_write_marker(&target_, JPEG_APP0 + 2, chunk.data(), unsigned(iccHeaderBytes + bytes));
    }
  }

  jpeg_decompress_struct source_;
  jpeg_compress_struct target_;
  CopyErrors sourceErrors_;
  CopyErrors targetErrors_;
  unsigned char* buffer_ = nullptr;
  unsigned long size_ = 0;
};

bool copyCoefficients(const std::string& source, const std::vector<uint8_t>& metadata,
                      const LosslessChoices& choices, std::vector<uint8_t>* bytes,
                      std::string* error) {
  OwnedFile file(_wfopen(widen(source).c_str(), L"rb"));
  if (!file) {
    *error = source + ": cannot open the file again to copy its coefficients";
    return false;
  }
  try {
    Copier copier;
    try {
      copier.copy(file.get(), metadata, choices, bytes);
    } catch (const CopyFailure&) {
      const std::string text = copier.errorText();
      *error = source + ": the coefficients cannot be copied" +
               (text.empty() ? std::string(": the metadata record is damaged")
                             : ": the JPEG library says \"" + text + "\"");
      return false;
    }
  } catch (const std::bad_alloc&) {
    *error = "not enough memory to copy the coefficients of " + source;
    return false;
  }
  return true;
}

// The document's blocks less what its record says the options dialog chose
// to leave out, as the module leaves them out of a file it writes.
std::vector<uint8_t> metadataForFile(const Document& document) {
  RecordReading record;
  if (!readRecord(document.revertInfo, &record) ||
      (!record.dropsDescriptiveMetadata && !record.dropsColourProfile))
    return document.metadata;
  MetadataReader reader(document.metadata.data(), document.metadata.size());
  std::vector<uint8_t> kept(metadataHeaderBytes);
  memcpy(kept.data(), metadataRecordTag, sizeof metadataRecordTag);
  uint32_t count = 0;
  MetadataEntry entry;
  while (reader.next(&entry)) {
    const bool profile = entry.kind == MetadataIcc;
    if (profile ? record.dropsColourProfile : record.dropsDescriptiveMetadata) continue;
    const uint8_t* header = entry.payload - metadataEntryHeaderBytes;
    kept.insert(kept.end(), header, entry.payload + entry.length);
    count++;
  }
  putMetadataLe32(kept.data() + 4, uint32_t(kept.size()));
  putMetadataLe32(kept.data() + 8, count);
  return kept;
}

}  // namespace

bool saveLossless(const std::string& source, Document* document, const std::string& path,
                  const LosslessChoices& choices, bool keepRecord, std::string* error) {
  if (!isReplaceable(path, error) || !isReplaceable(revertPathFor(path), error)) return false;
  std::vector<uint8_t> bytes;
  if (!copyCoefficients(source, metadataForFile(*document), choices, &bytes, error)) return false;
  if (interrupted()) {
    *error = "stopped before the file was written";
    return false;
  }
  PendingFile jpeg(path);
  if (!jpeg.create(error) || !jpeg.write(bytes, error) || !jpeg.finish(error)) return false;
  return placeDocument(jpeg, document, error, keepRecord);
}
