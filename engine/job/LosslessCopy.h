// A JPEG file saved again without re-compressing it: its DCT coefficients,
// quantisation tables and sampling are copied as they are, the way jpegtran
// copies them, so that a re-save that only changes the metadata costs no
// generation of loss. Only the metadata, the Huffman codes (optimised or
// standard; an arithmetic-coded file gets Huffman codes) and the progression
// (sequential, or the library's simple progression) change.
//
// The options dialog offers it for a document whose pixels are still exactly
// what its file decoded to when it was read, and whose file still holds the
// bytes that were decoded: both by their fingerprints, noted as the file was
// read, so that the check reads the file and prints the document but decodes
// nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "engine/job/FinishedStream.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"

// What the read of a file noted of it (engine/reading/JpegDecoder.h): the
// count and print of its bytes and the print of the pixels they decoded to.
struct OpenedFilePrints {
  uint64_t fileBytes = 0;
  uint64_t filePrint = 0;
  uint64_t pixelPrint = 0;
};

// Whether `jpeg` is the file that was read, by its size and print, and the
// width x height RGB pixels (rows rowBytes apart) those it decoded to, by
// theirs: the file then still decodes to exactly these pixels.
bool stillOpenedFile(const uint8_t* jpeg, size_t size, const OpenedFilePrints& opened,
                     const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t height);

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
