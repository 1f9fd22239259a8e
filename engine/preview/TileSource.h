// The source of a preview tile's decompressor: the tile's stream is handed to
// the library in as many fills of the 4096-byte input buffer as it needs, and
// skipped data is skipped through the same fills. A stream that ends before
// its end-of-image marker ends on a fake one with a warning, as the library's
// own file source does; one that is empty from the start is an error.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

class TileStream;

constexpr size_t sourceBufferSize = 4096;

// Makes `stream` cinfo's source. Every jpeg_read_header of the object reads the
// stream again from its first byte; the stream must stay alive and unchanged
// while the object decodes it.
void installTileSource(j_decompress_ptr cinfo, const TileStream* stream);
