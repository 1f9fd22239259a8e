/*
 * Allocates each lent block in one piece, a small header followed by its data, and lists it in
 * blocks_ until it is disposed of or this object dies. Lookups compare a handle with the listed
 * addresses and do not follow it, so a pointer from elsewhere gets an answer instead of being
 * dereferenced.
 */
#include "host/HostHandles.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

// The master pointer lies at the start, so a Handle is the block's address.
struct HostHandles::Block {
  char* master;
  int32_t size;
};

namespace {
constexpr int32_t largestHandle = 256 << 20;
}

HostHandles::~HostHandles() {
  for (Block* block : blocks_) free(block);
}

Handle HostHandles::newHandle(int32_t size) {
  if (size < 0 || size > largestHandle) return nullptr;
  auto* block = static_cast<Block*>(calloc(1, sizeof(Block) + size_t(size)));
  if (!block) return nullptr;
  // block + 1 is the first byte past the header; for size 0 it is the end of the allocation and
  // holds nothing to read.
  block->master = reinterpret_cast<char*>(block + 1);
  block->size = size;
  blocks_.push_back(block);
  return &block->master;
}

Handle HostHandles::newHandleWith(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > size_t(largestHandle)) return nullptr;
  Handle handle = newHandle(int32_t(bytes.size()));
  if (handle && !bytes.empty()) memcpy(*handle, bytes.data(), bytes.size());
  return handle;
}

HostHandles::Block* HostHandles::find(Handle handle) const {
  for (Block* block : blocks_)
    if (&block->master == handle) return block;
  return nullptr;
}

int32_t HostHandles::sizeOf(Handle handle) const {
  const Block* block = find(handle);
  return block ? block->size : -1;
}

std::vector<uint8_t> HostHandles::bytesOf(Handle handle) const {
  const Block* block = find(handle);
  if (!block) return {};
  const auto* data = reinterpret_cast<const uint8_t*>(block->master);
  return std::vector<uint8_t>(data, data + block->size);
}

void HostHandles::dispose(Handle handle) {
  Block* block = find(handle);
  if (!block) return;
  // Unlisted before it is freed, or the destructor would free it again.
  blocks_.erase(std::find(blocks_.begin(), blocks_.end(), block));
  free(block);
}
