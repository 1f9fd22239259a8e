#include "helpers/AddressSpaceHeld.h"

#include <windows.h>

namespace {

// The largest reservation the address space grants now, to 64 KB.
size_t largestReservation() {
  size_t low = 0, high = size_t(0xFFFF0000u);
  while (high - low > 65536) {
    const size_t middle = low + (high - low) / 2;
    void* region = VirtualAlloc(nullptr, middle, MEM_RESERVE, PAGE_NOACCESS);
    if (region) {
      VirtualFree(region, 0, MEM_RELEASE);
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

AddressSpaceHeld::AddressSpaceHeld(size_t left, size_t smallest) {
  for (;;) {
    const size_t size = largestReservation();
    if (size < smallest) break;
    void* region = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (!region) break;
    held_.push_back({region, size});
  }
  for (Region& region : held_) {
    if (region.size < left + smallest) continue;
    // Released and reserved again but its top, at the same place.
    VirtualFree(region.base, 0, MEM_RELEASE);
    region.size -= left;
    region.base = VirtualAlloc(region.base, region.size, MEM_RESERVE, PAGE_NOACCESS);
    leftFree_ = region.base != nullptr;
    break;
  }
}

AddressSpaceHeld::~AddressSpaceHeld() {
  for (const Region& region : held_)
    if (region.base) VirtualFree(region.base, 0, MEM_RELEASE);
}
