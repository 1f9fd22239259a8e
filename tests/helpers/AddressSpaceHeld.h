// Makes this 32-bit process's address space small for a test, so that small
// images stand for large ones: every free region of at least `smallest` bytes
// is reserved (nothing is committed), but `left` bytes at the top of the
// first one large enough, which stay free in one piece; or, with `pieces`
// above 1, that many pieces of `left` bytes there, with 1 MB held between
// them, as the heaps that Wine's threads leave behind split the address
// space (`left` a multiple of 64 KB). Released when the object goes.
#pragma once

#include <stddef.h>

#include <vector>

class AddressSpaceHeld {
 public:
  AddressSpaceHeld(size_t left, size_t smallest, int pieces = 1);
  ~AddressSpaceHeld();
  AddressSpaceHeld(const AddressSpaceHeld&) = delete;
  AddressSpaceHeld& operator=(const AddressSpaceHeld&) = delete;

  // The free room of `left` bytes (each piece of it) is there.
  bool leftFree() const { return leftFree_; }

 private:
  struct Region {
    void* base;
    size_t size;
  };
  std::vector<Region> held_;
  bool leftFree_ = false;
};
