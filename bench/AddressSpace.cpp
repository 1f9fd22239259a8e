/*
 * Finds free blocks by taking them: a bisection on malloc finds the largest size granted, and that
 * block stays held so that the next search sees only what is left. The fit check works on a list
 * of sizes alone.
 */
#include "bench/AddressSpace.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>

namespace {

constexpr size_t smallestCounted = size_t(1) << 20;

// The largest size malloc grants now, to the nearest 64 KB.
size_t largestGrant() {
  // low stays a granted size (or 0), so the result is one that malloc has just accepted.
  size_t low = 0, high = SIZE_MAX / 2;
  while (high - low > 65536) {
    const size_t middle = low + (high - low) / 2;
    void* block = malloc(middle);
    if (block) {
      free(block);
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

std::vector<size_t> freeBlockSizes() {
  std::vector<void*> held;
  std::vector<size_t> sizes;
  for (;;) {
    const size_t size = largestGrant();
    if (size < smallestCounted) break;
    void* block = malloc(size);
    if (!block) break;
    held.push_back(block);
    sizes.push_back(size);
  }
  for (void* block : held) free(block);
  return sizes;
}

bool blocksFit(std::vector<size_t> wanted, std::vector<size_t> free) {
  std::sort(wanted.begin(), wanted.end(), std::greater<size_t>());
  for (size_t size : wanted) {
    auto roomiest = std::max_element(free.begin(), free.end());
    // Free 300 and 200 hold 200, 150 and 100: 300 drops to 100, 200 to 50, 100 to 0.
    if (roomiest == free.end() || *roomiest < size) return false;
    *roomiest -= size;
  }
  return true;
}
