// How many files of a batch are worked on at once, planned over the 32-bit
// process's address space rather than its total: every file worked on holds
// a few blocks as large as its image at the same time (the host's document,
// the module's decoded copy or coefficients, a find's trial), and such a
// block must be had whole from one free region. Six 96-megapixel finds at
// once asked for more than 4 GB; four saves of them fitted and five did not.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/StoredOptionsForgery.h"

// The blocks one file needs at once, largest first, from the bytes of its
// image as the host holds it.
std::vector<uint64_t> fileBlocks(uint64_t imageBytes, bool find, const AcceptedSettings& settings);

// The bytes of the image in a JPEG or netpbm file, from its header; 0 when
// the header says nothing the host can read (the file then counts as small,
// and its own open says what is wrong with it).
uint64_t imageBytesOf(const std::string& path);

// The sizes of the free regions of this process's address space, largest
// first, down to 1 MB: what can be had in one piece, and then in another.
std::vector<uint64_t> freeAddressRegions();

// Whether the blocks can all be had from the regions, each placed whole,
// largest first, into the region with the most room left.
bool blocksFit(std::vector<uint64_t> blocks, std::vector<uint64_t> regions);

struct FilesAtOnce {
  unsigned count = 1;
  bool lowered = false;  // fewer than `most` because the address space holds no more
};

// What the plan keeps aside beside the blocks of `files` worked on at once:
// room for the process, and each worker's own (below).
uint64_t bytesBesideFiles(unsigned files);

// The part of `addressSpace` that each of `files` worked on at once may fill
// with its own blocks, once what the plan keeps aside is left out; at least 1.
uint64_t fileShare(uint64_t addressSpace, unsigned files);

// The most files, up to `most`, whose blocks (the largest files' first) fit
// in the regions beside what each worker needs besides; at least 1.
FilesAtOnce filesAtOnce(const std::vector<std::vector<uint64_t>>& blocksPerFile, unsigned most,
                        const std::vector<uint64_t>& regions);
