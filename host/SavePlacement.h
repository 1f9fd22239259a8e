// Putting a save in place: the written JPEG and the document's record replace
// the file and its record together, or neither does. The host's working names
// beside OUT are OUT.part, OUT.revert.part and OUT.revert.old.
#pragma once

#include <string>

#include "host/PendingFile.h"

// False, saying why, when `path` is a folder or a read-only file: Windows
// refuses to replace those, and so does the host (Wine, run as root, would
// replace a read-only file). A missing file is fine.
bool isReplaceable(const std::string& path, std::string* error);

// Puts the finished `jpeg` in place of its target and `record` (none when the
// document has no record) in place of the target's record. On a failure both
// the old file and the old record are left as they were.
bool placeSave(PendingFile& jpeg, PendingFile* record, const std::string& recordTarget,
               std::string* error);
