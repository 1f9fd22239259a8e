// Where the host keeps a document's revertInfo between runs: "<file>.revert"
// beside the document's file. A save stores the record beside the file it
// wrote (host/HostSequences.h), so the document is that file from then on; an
// open reads the record beside the file it opens and never writes there.
//
// The record file, little-endian:
//   0   N   the module's record, raw (20 bytes for Kestrel), handed back as is
//   N   4   "KJPG": the file it belongs to is named in the next 8 bytes
//   N+4 4   that file's size (its low 32 bits)
//   N+8 4   that file's CRC-32
// The last 12 bytes tie the record to one version of the file: a save that
// was cut off between putting the new file and the new record in place leaves
// a record that names another file, and that record is ignored, with a word
// to the user. A record of N bytes alone (written before the tie existed) is
// taken as it is.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

std::string revertPathFor(const std::string& documentPath);

// The stored record, or empty when there is none, it is unreadable, it is not
// `expectedSize` bytes long (with or without the tie), or it belongs to
// another version of the file: a module reads its record without knowing the
// handle's size, so a damaged short record must never reach it. `ignored`,
// when given, says why a record that is there was not taken.
std::vector<uint8_t> loadRevertInfo(const std::string& documentPath, size_t expectedSize,
                                    std::string* ignored = nullptr);

// The bytes of the record file for `record` beside the JPEG at `jpegPath` as
// it is on the disk now; empty when that file cannot be read.
std::vector<uint8_t> recordFileBytes(const std::vector<uint8_t>& record,
                                     const std::string& jpegPath);
