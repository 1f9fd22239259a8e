// The base of the whole-image destinations: the library's public record first,
// then one 4096-byte block from the compressor's image pool that the
// destination fills and hands on (to a file, to a counter) whenever it is full.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

constexpr size_t destinationBlockSize = 4096;

struct BlockDestination {
  jpeg_destination_mgr pub;
  JOCTET* block;  // allocated by init_destination; freed with the image pool
};

// Installs a block destination with the given callbacks as cinfo's destination,
// in a record of recordSize bytes (at least a BlockDestination) whose tail the
// caller fills with the destination's target. Call between jpeg_create_compress
// and jpeg_start_compress.
BlockDestination* installBlockDestination(j_compress_ptr cinfo, size_t recordSize,
                                          boolean (*emptyOutputBuffer)(j_compress_ptr),
                                          void (*termDestination)(j_compress_ptr));

// The destination installed above, and how many bytes of its block are filled.
BlockDestination* blockDestination(j_compress_ptr cinfo);
size_t filledBytes(j_compress_ptr cinfo);

// Makes the whole block free again after its content has been handed on.
void rewindBlock(j_compress_ptr cinfo);
