// STAND-IN: the compressed file of the job's current settings, made here on
// the calling thread by a whole compression into memory. It stands in for the
// stream that a completed dialog run keeps, until the run hands that over;
// the one caller is the dialog's view when a run completes.
#pragma once

#include <stdint.h>

#include <vector>

class CompressionJob;

// The file's bytes. Throws errGeneric for a library error and errNoMemory.
std::vector<uint8_t> standInCompressedFile(CompressionJob& job);
