// 64-bit fingerprints of bytes, fed in pieces: a piece's length goes into the
// print, so that the same bytes cut into other pieces print differently, and
// a piece may arrive in chunks of any size without changing its print. Equal
// inputs give equal prints; a changed byte changes the print but for one
// chance in 2^64. Not a defence against someone who makes collisions on
// purpose: a file's own bytes and pixels are compared with themselves.
#pragma once

#include <stddef.h>
#include <stdint.h>

class Fingerprint {
 public:
  explicit Fingerprint(uint64_t seed = 0) : hash_(seed) {}

  // A word of its own, outside any piece.
  void addWord(uint64_t word);
  // More bytes of the current piece.
  void add(const uint8_t* bytes, size_t count);
  // More bytes of the current piece: each gray sample three times, as the
  // RGB pixel it stands for.
  void addGrayAsRgb(const uint8_t* samples, size_t count);
  // Ends the current piece (an empty one too).
  void endPiece();

  // The print so far; the piece under way, if any, is not in it.
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_;
  // The piece's bytes not yet in a pair of words: its length modulo 16.
  uint8_t partial_[16] = {};
  unsigned partialBytes_ = 0;
};

// An image's print begun: its size and whether a mask's rows follow; then
// each of its RGB rows (width × 3 bytes) is a piece, and each mask row after
// them.
Fingerprint imagePrintStart(uint32_t width, uint32_t height, bool withMask);
