// A buffer that ends exactly where an inaccessible page begins, so that a
// read or write one byte past its end faults at once instead of passing
// unnoticed.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const size_t usable = (size + page - 1) / page * page;
    region = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous;
    VirtualProtect(region + usable, page, PAGE_NOACCESS, &previous);
    bytes = region + usable - size;
  }
  ~GuardedBuffer() { VirtualFree(region, 0, MEM_RELEASE); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* get() const { return bytes; }

 private:
  uint8_t* region;
  uint8_t* bytes;
};
