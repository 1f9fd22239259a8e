// The one mapping from the settings to the library's compression parameters,
// shared by the file, the measuring runs and the preview tiles, so that a tile
// and a file of the same settings quantise alike. With the smaller file on,
// its own tables come in here too; how it quantises by them is the tuned
// coding's (engine/tuned/TunedCoding.h), which every compression with the
// switch on goes through.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include "engine/settings/CompressionSettings.h"

// Which parts of the settings apply. A preview tile takes only those that
// change pixels: optimised Huffman codes and progressive scans change the
// entropy coding alone, so a tile is always a plain baseline stream.
enum class SettingsUse : uint8_t { wholeFile, pixelsOnly };

// Sets the compressor's parameters for the settings. The caller has set the
// image's components and colour space (jpeg_set_defaults reads them) and
// starts the compressor afterwards. Smoothing by region has already been
// applied to the source rows, so the library smooths only for Both.
void applySettings(jpeg_compress_struct* cinfo, const CompressionSettings& settings,
                   SettingsUse use);
