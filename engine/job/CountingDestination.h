// The destination of the estimating and measuring runs: the compressed stream
// is counted by its run, and kept in memory when the run asks for that; the
// one 4096-byte block is reused.
#pragma once

#include "engine/codec/BlockDestination.h"

class CompressionRun;

// Makes `run` count cinfo's output. A stoppable run also checks for a stop
// after each full block: coding a row group can fill several.
void installCountingDestination(j_compress_ptr cinfo, CompressionRun* run, bool stoppable);
