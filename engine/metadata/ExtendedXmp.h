// Extended XMP: the part of a file's XMP too large for one APP1 marker, in
// chunks that each carry a GUID, the full length of the part and their offset
// in it; the main XMP packet names the GUID (xmpNote:HasExtendedXMP). Each
// chunk may be whole while the part is not, so the chunks are kept only as a
// whole: every offset from 0 to the full length covered once, one full length
// for all, the GUID the main XMP names. Otherwise they are dropped together,
// with the reason, and chunks of another GUID on their own: a reader would
// take them for an incomplete part.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "engine/metadata/MetadataBlocks.h"

struct XmpExtensionChunk {
  const uint8_t* payload;  // the marker's bytes, the namespace first
  size_t length;
};

// Appends the chunks (each already checked on its own, checkXmpExtension)
// to the record, or the dropped entries that say why they are not kept.
// `mainXmp` is the main packet's marker payload, null when the file has
// none.
void collectExtendedXmp(const uint8_t* mainXmp, size_t mainXmpLength,
                        const std::vector<XmpExtensionChunk>& chunks,
                        MetadataRecordBuilder& record);
