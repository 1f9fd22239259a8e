// The colour profile of a JPEG file: APP2 markers that open with
// "ICC_PROFILE\0", a sequence number (1..count) and the count, whose data in
// sequence order is the profile. A sequence with a chunk missing or repeated,
// numbers that disagree, or a profile whose header claims more bytes than the
// chunks hold is dropped whole; the library's own reader would refuse it too,
// but would not say which fault it found. A profile that holds more bytes
// than its header states is kept without them when its tags lie inside the
// stated size, and dropped when they do not.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include "engine/metadata/MetadataBlocks.h"

// The saved APP2 markers of the list: the profile, or a dropped entry for it,
// and a dropped entry for every other APP2 marker.
void collectIccProfile(jpeg_saved_marker_ptr markers, MetadataRecordBuilder& record);
