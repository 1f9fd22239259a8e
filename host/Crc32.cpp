/*
 * Computes a table-driven CRC-32, one lookup per byte, and runs it over a file in 64 KiB blocks,
 * feeding each block's result into the next.
 */
#include "host/Crc32.h"

#include <windows.h>

#include <vector>

#include "api/Owners.h"
#include "host/TextEncoding.h"

namespace {

struct CrcTable {
  uint32_t entries[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t value = i;
      for (int bit = 0; bit < 8; bit++) value = (value >> 1) ^ (value & 1 ? 0xEDB88320u : 0);
      entries[i] = value;
    }
  }
};

}  // namespace

uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count) {
  static const CrcTable table;  // built once, read-only after, so threads may share it
  // Undoes the inversion that ended the previous call, so a result can be continued; a start of 0
  // becomes 0xFFFFFFFF.
  crc = ~crc;
  for (size_t i = 0; i < count; i++) crc = table.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool fileSizeAndCrc32(const std::string& path, uint64_t* size, uint32_t* crc) {
  OwnedHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;
  std::vector<uint8_t> block(1 << 16);
  *size = 0;
  *crc = 0;
  DWORD got = 0;
  while (ReadFile(file.get(), block.data(), DWORD(block.size()), &got, nullptr)) {
    // A successful read of 0 bytes is the end of the file; only then are both outputs complete.
    if (got == 0) return true;
    *crc = crc32Update(*crc, block.data(), got);
    *size += got;
  }
  return false;
}
