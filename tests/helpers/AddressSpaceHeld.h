// Makes this 32-bit process's address space small for a test, so that small
// images stand for large ones: every free region of at least `smallest` bytes
// is reserved (nothing is committed), but `left` bytes at the top of the
// first one large enough, which stay free in one piece. Released when the
// object goes.
#pragma once

#include <stddef.h>

#include <vector>

class AddressSpaceHeld {
 public:
  AddressSpaceHeld(size_t left, size_t smallest);
  ~AddressSpaceHeld();
  AddressSpaceHeld(const AddressSpaceHeld&) = delete;
  AddressSpaceHeld& operator=(const AddressSpaceHeld&) = delete;

  // The region of `left` bytes is there.
  bool leftFree() const { return leftFree_; }

 private:
  struct Region {
    void* base;
    size_t size;
  };
  std::vector<Region> held_;
  bool leftFree_ = false;
};
