// The free address space of this 32-bit process, as the sizes of the blocks
// that malloc can still hand out: the largest first, then the largest of what
// is left, and so on down to 1 MB. Measured once at the program's start, before
// the photographs are loaded, and given back at once.
#pragma once

#include <stddef.h>

#include <vector>

std::vector<size_t> freeBlockSizes();

// Whether blocks of these sizes can all be had from those free blocks, each
// placed whole, largest first, into the free block with the most room left.
bool blocksFit(std::vector<size_t> wanted, std::vector<size_t> free);
