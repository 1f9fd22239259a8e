// CRC-32 as zlib, PNG and Ethernet compute it (reflected polynomial 0xEDB88320,
// initial value and final XOR 0xFFFFFFFF), over a file's bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Continues `crc` (0 to start) over the bytes.
uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count);

// The file's size and CRC-32; false when it cannot be read whole.
bool fileSizeAndCrc32(const std::string& path, uint64_t* size, uint32_t* crc);
