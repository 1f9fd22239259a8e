// A JPEG file saved again without decoding its pixels (--lossless): its DCT
// coefficients are read with the library and written as they are, the way
// jpegtran copies them, so that only the metadata, the Huffman codes and the
// progression change and a re-save costs no generation of loss.
//
// The host does this itself, beside the module, because nothing of the
// module's is needed: no pixels are compressed, so no setting of its own
// applies, and the document's 20-byte record has no room to name the file
// it was read from (the options dialog's own offer of the copy reads the
// file the module read last, engine/job/LosslessCopy.h). The save keeps
// a module save's guarantees all the same: the file goes through OUT.part and
// is put in place with the document's record (host/SavePlacement.h), and the
// metadata blocks are the document's, as the module read them and --strip
// left them (less the kinds that the options dialog, as the document's record
// says, chose to leave out), written in the module's order (EXIF, XMP, ICC,
// IPTC, comments) after the JFIF marker that the library writes.
#pragma once

#include <string>

#include "host/Document.h"

struct LosslessChoices {
  bool progressive = false;  // else sequential, whatever the source was
  bool optimizeHuffman = true;
  uint16_t dpi = 0;  // --dpi: the file's print resolution; 0 the source's kept
};

// Writes the coefficients of the JPEG file `source` with the document's
// metadata to `path` (and the document's record beside it unless
// `keepRecord` is false). False, with the reason in `error` and `path` and
// its record as they were, when the source cannot be read or the file
// cannot be written.
bool saveLossless(const std::string& source, Document* document, const std::string& path,
                  const LosslessChoices& choices, bool keepRecord, std::string* error);
