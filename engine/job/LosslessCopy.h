// A JPEG file saved again without re-compressing it: its DCT coefficients,
// quantisation tables and sampling are copied as they are, the way jpegtran
// copies them, so that a re-save that only changes the metadata costs no
// generation of loss. Only the metadata, the Huffman codes (optimised or
// standard; an arithmetic-coded file gets Huffman codes) and the progression
// (sequential, or the library's simple progression) change.
//
// The options dialog offers it for a document whose pixels are still exactly
// what its file decodes to, which is checked against the file itself, so that
// no earlier fingerprint has to be trusted.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "engine/job/FinishedStream.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"

// Whether the grayscale or YCbCr JPEG stream decodes, as the module's reader
// decodes a file, to exactly these width x height RGB pixels (rows rowBytes
// apart; a grayscale file to pixels whose three bytes are equal). False for
// any other stream, one the library cannot read, or a difference anywhere.
// Holds a band of rows, never the image.
bool decodesToPixels(const uint8_t* jpeg, size_t size, const uint8_t* pixels, int32_t rowBytes,
                     uint32_t width, uint32_t height);

// The stream's coefficients in a new file: the library's JFIF marker (with the
// stream's own version and density, or `metadata`'s print resolution where it
// states another one), the metadata blocks as every save writes them, then the
// coefficients with optimised Huffman codes when `settings` asks for them and
// progressive scans when it asks for those; its other settings do not apply.
// The stream carries `settings` and the metadata choice, as a dialog run's
// does. Throws errGeneric when the library cannot copy it, errNoMemory.
std::unique_ptr<FinishedStream> copyCoefficients(const uint8_t* jpeg, size_t size,
                                                 const CompressionSettings& settings,
                                                 const MetadataToWrite& metadata);

class CompressionRun;
// The same copy for a dialog run on its worker, with the run's settings and
// metadata: its bytes counted and kept by the run (its countAndKeep stream),
// and a stop asked of the run honoured at every block of output. Throws as
// copyCoefficients does, and errGeneric for the stop.
void copyCoefficientsForRun(const uint8_t* jpeg, size_t size, CompressionRun& run);
