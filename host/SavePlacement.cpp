#include "host/SavePlacement.h"

#include <windows.h>

#include "host/SystemError.h"
#include "host/TextEncoding.h"

namespace {

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool isReplaceable(const std::string& path, std::string* error) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = path + " is a folder, not a file: nothing was replaced";
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    *error = path + " is read-only: it was not replaced (clear its read-only attribute first)";
    return false;
  }
  return true;
}

// The record goes in first and the JPEG last: once OUT is replaced nothing
// can fail any more, and the only step to undo is the record's, whose old
// version waits under a name of its own (a rename back needs no disk space).
// The other order would need a copy of the old OUT, a file of any size.
bool placeSave(PendingFile& jpeg, PendingFile* record, const std::string& recordTarget,
               std::string* error) {
  if (!isReplaceable(jpeg.target(), error) || !isReplaceable(recordTarget, error)) return false;
  const std::wstring oldRecord = widen(recordTarget);
  const std::wstring setAside = widen(recordTarget + ".old");
  const bool hadRecord = exists(oldRecord);
  if (hadRecord && !MoveFileExW(oldRecord.c_str(), setAside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD code = GetLastError();
    *error = recordTarget + ": cannot set the old record aside (" + systemErrorText(code) + ")";
    return false;
  }
  const bool placed = (!record || record->placeAtTarget(error)) && jpeg.placeAtTarget(error);
  if (!placed) {
    if (record && record->placed()) DeleteFileW(oldRecord.c_str());
    if (hadRecord && !MoveFileExW(setAside.c_str(), oldRecord.c_str(), MOVEFILE_REPLACE_EXISTING))
      *error += "; the old record is left in " + recordTarget + ".old";
    return false;
  }
  if (hadRecord) DeleteFileW(setAside.c_str());
  return true;
}
