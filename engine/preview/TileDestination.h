// The destination of a preview tile's compressor: the library fills the
// 4096-byte block and each full block, then the last partial one, is appended
// to the tile's stream, which grows as far as the tile needs.
#pragma once

#include "engine/codec/BlockDestination.h"

class TileStream;

// Makes `stream` cinfo's destination. The stream is not emptied here: the
// caller clears it before each tile. Appending throws errNoMemory when the
// stream cannot grow.
void installTileDestination(j_compress_ptr cinfo, TileStream* stream);
