// The handles a host lends to a module (hostNewHdl): a Handle points at the
// host's master pointer, which points at the block. The host keeps the master
// pointers and frees every block it gave out when it is destroyed.
#pragma once

#include <stdint.h>

#include <vector>

#include "api/HostApi.h"

class HostHandles {
 public:
  HostHandles() = default;
  ~HostHandles();
  HostHandles(const HostHandles&) = delete;
  HostHandles& operator=(const HostHandles&) = delete;

  // A zero-filled block of `size` bytes; null for a negative size, one above
  // 256 MB, or when the memory is not there.
  Handle newHandle(int32_t size);
  // A new handle holding a copy of the bytes; null as newHandle.
  Handle newHandleWith(const std::vector<uint8_t>& bytes);
  // The size of a handle given out here, or -1 for any other pointer.
  int32_t sizeOf(Handle handle) const;
  // A copy of the block's bytes (empty for a handle not given out here).
  std::vector<uint8_t> bytesOf(Handle handle) const;
  void dispose(Handle handle);
  size_t count() const { return blocks_.size(); }

 private:
  struct Block;
  Block* find(Handle handle) const;

  std::vector<Block*> blocks_;
};
