// The destination of the estimating and measuring runs: the compressed stream
// is only counted, through currentJob's addOutputBytes, and the one 4096-byte
// block is reused; no output is kept.
#pragma once

#include "engine/BlockDestination.h"

// Makes the counter cinfo's destination.
void installCountingDestination(j_compress_ptr cinfo);
