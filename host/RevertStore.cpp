/*
 * Accepts a stored record only when its length is right and, if it ends in a tie, when the tie's
 * size and CRC-32 match the document on the disk. Loading reads the record file first and turns to
 * the document only to test a tie. The other direction appends a fresh tie to a record, computed
 * from the JPEG as it stands, and leaves the writing to the caller.
 */
#include "host/RevertStore.h"

#include <stdio.h>
#include <string.h>

#include "api/Owners.h"
#include "host/Crc32.h"
#include "host/TextEncoding.h"

namespace {

constexpr char tieTag[4] = {'K', 'J', 'P', 'G'};
constexpr size_t tieBytes = 12;

void putLittleEndian(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
}

uint32_t littleEndianAt(const uint8_t* bytes) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

// Empty for a file that is missing, empty, longer than `mostBytes` or read short, so a caller
// never sees part of a file.
std::vector<uint8_t> wholeFile(const std::string& path, size_t mostBytes) {
  OwnedFile file(_wfopen(widen(path).c_str(), L"rb"));
  if (!file) return {};
  std::vector<uint8_t> bytes;
  long size = -1;
  if (fseek(file.get(), 0, SEEK_END) == 0) size = ftell(file.get());
  if (size > 0 && size_t(size) <= mostBytes && fseek(file.get(), 0, SEEK_SET) == 0) {
    bytes.resize(size_t(size));
    if (fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) bytes.clear();
  }
  return bytes;
}

// True when the tie at `tie` names the file as it is.
bool tieMatches(const uint8_t* tie, const std::string& documentPath) {
  uint64_t size = 0;
  uint32_t crc = 0;
  return memcmp(tie, tieTag, sizeof tieTag) == 0 && fileSizeAndCrc32(documentPath, &size, &crc) &&
         littleEndianAt(tie + 4) == uint32_t(size) && littleEndianAt(tie + 8) == crc;
}

}  // namespace

std::string revertPathFor(const std::string& documentPath) { return documentPath + ".revert"; }

std::vector<uint8_t> loadRevertInfo(const std::string& documentPath, size_t expectedSize,
                                    std::string* ignored) {
  const std::string path = revertPathFor(documentPath);
  std::vector<uint8_t> bytes = wholeFile(path, expectedSize + tieBytes);
  if (bytes.size() == expectedSize) return bytes;
  // With an expected size of 20, a file of 20 bytes was taken above, one of 32 goes on to its tie,
  // and one of 25 is refused here, leaving `ignored` untouched.
  if (bytes.size() != expectedSize + tieBytes) return {};
  if (tieMatches(&bytes[expectedSize], documentPath)) {
    bytes.resize(expectedSize);
    return bytes;
  }
  if (ignored)
    *ignored = path + " belongs to another version of " + documentPath +
               " (a save was cut off before its record was in place), so it is ignored";
  return {};
}

std::vector<uint8_t> recordFileBytes(const std::vector<uint8_t>& record,
                                     const std::string& jpegPath) {
  uint64_t size = 0;
  uint32_t crc = 0;
  if (!fileSizeAndCrc32(jpegPath, &size, &crc)) return {};
  std::vector<uint8_t> bytes = record;
  bytes.insert(bytes.end(), tieTag, tieTag + sizeof tieTag);
  putLittleEndian(bytes, uint32_t(size));
  putLittleEndian(bytes, crc);
  return bytes;
}
