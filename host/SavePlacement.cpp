#include "host/SavePlacement.h"

#include <windows.h>

#include <vector>

#include "host/Interruption.h"
#include "host/PausePoint.h"
#include "host/RevertStore.h"
#include "host/StoredOptionsForgery.h"
#include "host/SystemError.h"
#include "host/TextEncoding.h"

namespace {

// A record written before records named their file could be taken for the
// new JPEG's if a crash came between the two renames: it is tied to the old
// file first, in a rename of its own, so that the old pair stays a pair.
bool tieUntiedRecord(const std::string& jpegTarget, const std::string& recordTarget,
                     std::string* error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widen(recordTarget).c_str(), GetFileExInfoStandard, &data) ||
      data.nFileSizeHigh != 0 || data.nFileSizeLow != storedRecordSize())
    return true;
  const std::vector<uint8_t> record = loadRevertInfo(jpegTarget, storedRecordSize());
  const std::vector<uint8_t> tied = recordFileBytes(record, jpegTarget);
  if (tied.empty()) {
    // No old file to tie it to: it belongs to nothing, and goes. An old file
    // that cannot be read (another program holds it) cannot be replaced
    // either, and the record stays for it.
    if (GetFileAttributesW(widen(jpegTarget).c_str()) == INVALID_FILE_ATTRIBUTES)
      DeleteFileW(widen(recordTarget).c_str());
    return true;
  }
  PendingFile retied(recordTarget, recordTarget + ".tie.part");
  return retied.create(error) && retied.write(tied, error) && retied.finish(error) &&
         retied.placeAtTarget(error);
}

// After the new JPEG is in place: its record, or no record at all.
bool placeRecord(PendingFile* record, const std::string& recordTarget, std::string* error) {
  pausePoint("place-jpeg-done");
  if (record) return record->placeAtTarget(error);
  const std::wstring path = widen(recordTarget);
  const bool deleted = DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  const DWORD code = deleted ? ERROR_ACCESS_DENIED : GetLastError();
  // Wine deletes on close and says nothing when the unlink then fails (an
  // immutable file): only a record that is gone is removed.
  if (deleted && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  *error = recordTarget + ": cannot remove the old record (" + systemErrorText(code) + ")";
  return false;
}

// The record could not follow the new JPEG (a record that is a pipe, a device
// or an immutable file refuses to be replaced): the old file goes back, in
// one rename, so that the pair is the old one again. Without an old file the
// new one goes.
void putOldFileBack(PendingFile& oldFile, bool hadOldFile, const std::string& jpegTarget,
                    std::string* error) {
  std::string why;
  const bool back = hadOldFile ? oldFile.placeAtTarget(&why)
                               : (DeleteFileW(widen(jpegTarget).c_str()) != 0 ||
                                  GetLastError() == ERROR_FILE_NOT_FOUND);
  if (back) {
    *error += "; " + jpegTarget + " was put back as it was";
    return;
  }
  if (!hadOldFile) why = "cannot remove it (" + systemErrorText(GetLastError()) + ")";
  *error += "; " + jpegTarget + " is the new file and could not be put back (" + why +
            "): its old record names the old file and is ignored";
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

// The JPEG goes in first: until it is in place nothing has changed, and once
// it is, the old record no longer matches OUT. MoveFileEx with
// MOVEFILE_REPLACE_EXISTING is a rename(2) under Wine, which replaces its
// target in one step. The old OUT is held under a second name until the
// record is in place, so that a record that cannot be replaced costs nothing:
// the old OUT is renamed back.
bool placeSave(PendingFile& jpeg, PendingFile* record, const std::string& recordTarget,
               std::string* error) {
  if (interrupted()) {
    *error = "stopped by " + interruptedSignalName() + " before anything was replaced";
    return false;
  }
  if (!isReplaceable(jpeg.target(), error) || !isReplaceable(recordTarget, error)) return false;
  DeleteFileW(widen(recordTarget + ".old").c_str());
  pausePoint("place-begin");
  if (!tieUntiedRecord(jpeg.target(), recordTarget, error)) return false;
  pausePoint("place-record-tied");
  PendingFile oldFile(jpeg.target(), jpeg.target() + ".previous.part");
  const bool hadOldFile =
      GetFileAttributesW(widen(jpeg.target()).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (hadOldFile && !oldFile.holdCopyOf(jpeg.target(), error)) {
    *error += ": nothing was replaced";
    return false;
  }
  if (!jpeg.placeAtTarget(error)) return false;
  if (placeRecord(record, recordTarget, error)) return true;
  putOldFileBack(oldFile, hadOldFile, jpeg.target(), error);
  return false;
}
