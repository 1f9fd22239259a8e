// Where the host keeps a document's revertInfo between runs: the record's raw
// bytes (20 for Kestrel) in "<file>.revert" beside the document's file. A save
// stores the record beside the file it wrote, so the document is that file
// from then on; an open reads the record beside the file it opens and never
// writes there.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

std::string revertPathFor(const std::string& documentPath);

// The stored record, or empty when there is none (or it is unreadable, or
// larger than 4096 bytes: no module record of ours is).
std::vector<uint8_t> loadRevertInfo(const std::string& documentPath);

// Stores the record; an empty record removes a stale one. False when the file
// cannot be written.
bool storeRevertInfo(const std::string& documentPath, const std::vector<uint8_t>& bytes);
