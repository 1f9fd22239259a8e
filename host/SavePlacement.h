// Putting a save in place: the written JPEG and the document's record replace
// the file and its record. The host's working names beside OUT are OUT.part
// and OUT.revert.part; OUT.revert.old, which hosts before this one used, is
// removed when found.
//
// Each step is one rename within the folder, which replaces its target at
// once, and the record names the version of OUT it belongs to (its size and
// CRC-32, host/RevertStore.h). So after a crash at any instant OUT and
// OUT.revert are the old pair, the new pair, or the new OUT beside a record
// that names the old one, which an open recognises and ignores (a stale
// OUT.previous.part may lie beside them; the next save replaces it).
#pragma once

#include <string>

#include "host/PendingFile.h"

// False, saying why, when `path` is a folder or a read-only file: Windows
// refuses to replace those, and so does the host (Wine, run as root, would
// replace a read-only file). A missing file is fine.
bool isReplaceable(const std::string& path, std::string* error);

// Puts the finished `jpeg` in place of its target, then `record` (none when
// the document has no record or none is wanted) in place of the target's
// record; without one an old record is removed. Refused, with nothing changed,
// once a signal has arrived. When either cannot be put in place the old file
// and record are left as they were: the old file, held under
// "<target>.previous.part" meanwhile, is renamed back.
bool placeSave(PendingFile& jpeg, PendingFile* record, const std::string& recordTarget,
               std::string* error);
