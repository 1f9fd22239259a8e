/*
 * Reserves the biggest region still granted, again and again, until what can be had falls under
 * the limit. One region is then released and its lower part reserved again in place, which opens
 * the free room at its top. held_ records the reservations, with the separators between free
 * pieces added last, and the destructor releases them from there.
 */
#include "helpers/AddressSpaceHeld.h"

#include <windows.h>

namespace {

// The largest reservation the address space grants now, to 64 KB.
size_t largestReservation() {
  size_t low = 0, high = size_t(0xFFFF0000u);
  // Bisects: low is the largest size granted so far, high a refused one or the starting bound, so
  // 0 comes back when no probe succeeds.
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

AddressSpaceHeld::AddressSpaceHeld(size_t left, size_t smallest, int pieces) {
  constexpr size_t granularity = 65536;
  constexpr size_t between = size_t(1) << 20;
  const size_t room = size_t(pieces) * left + size_t(pieces - 1) * between;
  for (;;) {
    const size_t size = largestReservation();
    if (size < smallest) break;
    void* region = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (!region) break;
    held_.push_back({region, size});
  }
  std::vector<Region> islands;
  for (Region& region : held_) {
    if (region.size < room + smallest) continue;
    // Released and reserved again but its top, at the same place, where the
    // pieces lie between what is reserved again.
    VirtualFree(region.base, 0, MEM_RELEASE);
    char* base = static_cast<char*>(region.base);
    // With 300 MB, left of 64 MB and 2 pieces, room is 129 MB: 171 MB stay reserved, then 64 free,
    // 1 held, 64 free. Whole multiples of 64 KB keep the separators on addresses VirtualAlloc does
    // not round down.
    region.size = (region.size - room) / granularity * granularity;
    region.base = VirtualAlloc(base, region.size, MEM_RESERVE, PAGE_NOACCESS);
    leftFree_ = region.base != nullptr;
    char* next = base + region.size + left;
    for (int i = 1; i < pieces; i++, next += between + left) {
      void* held = VirtualAlloc(next, between, MEM_RESERVE, PAGE_NOACCESS);
      leftFree_ = leftFree_ && held != nullptr;
      islands.push_back({held, between});
    }
    break;
  }
  held_.insert(held_.end(), islands.begin(), islands.end());
}

AddressSpaceHeld::~AddressSpaceHeld() {
  for (const Region& region : held_)
    if (region.base) VirtualFree(region.base, 0, MEM_RELEASE);
}
