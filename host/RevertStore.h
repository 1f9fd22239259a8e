// Where the host keeps a document's revertInfo between runs: the record's raw
// bytes (20 for Kestrel) in "<file>.revert" beside the document's file. A save
// stores the record beside the file it wrote (host/HostSequences.h), so the
// document is that file from then on; an open reads the record beside the
// file it opens and never writes there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

std::string revertPathFor(const std::string& documentPath);

// The stored record, or empty when there is none, it is unreadable, or it is
// not `expectedSize` bytes long: a module reads its record without knowing the
// handle's size, so a damaged short record must never reach it.
std::vector<uint8_t> loadRevertInfo(const std::string& documentPath, size_t expectedSize);
