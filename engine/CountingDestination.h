// The destination of the estimating and measuring runs: the compressed stream
// is only counted, through its job's addOutputBytes, and the one 4096-byte
// block is reused; no output is kept.
#pragma once

#include "engine/BlockDestination.h"

class CompressionJob;

// Makes a counter for `job` cinfo's destination. A dialog run also pauses
// (pumps and perhaps stops) after each full block: coding a row group can
// fill several, and the readout is refreshed for each.
void installCountingDestination(j_compress_ptr cinfo, CompressionJob* job, bool pausesRun);
