// One preview tile the plain way: a compressor and a decompressor created,
// used once and destroyed, the tile compressed into memory, decoded one row at
// a time into an RGB row and copied into the pane as blue, green, red. The
// baseline that the module's tile codec is set against.
#pragma once

#include <stdint.h>

#include <vector>

#include "engine/preview/TileCodec.h"
#include "engine/settings/CompressionSettings.h"

// `stream` is reused between tiles; it grows when a tile needs more.
void plainTile(const TilePixels& tile, const CompressionSettings& settings,
               std::vector<uint8_t>& stream);
