// The destination of a RunWrite run: the compressed stream goes to a Win32 file
// handle in blocks of 4096 bytes, at the handle's current position; the handle
// is neither moved nor closed here.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/codec/BlockDestination.h"

// Makes `file` cinfo's destination. Its callbacks throw errIO when the file
// takes fewer bytes than offered or cannot be flushed.
void installFileDestination(j_compress_ptr cinfo, HANDLE file);

// Writes a whole stream made before (a dialog run's) to `file` as the file
// destination writes it: in blocks of 4096 bytes at the current position,
// then flushed. Throws errIO likewise.
void writeStreamToFile(HANDLE file, const uint8_t* bytes, size_t size);
