#include "host/PendingFile.h"

#include <utility>

#include "host/SystemError.h"
#include "host/TextEncoding.h"

PendingFile::PendingFile(std::string target)
    : target_(std::move(target)), path_(target_ + ".part") {}

PendingFile::PendingFile(std::string target, std::string path)
    : target_(std::move(target)), path_(std::move(path)) {}

PendingFile::~PendingFile() {
  // The file is opened without sharing, so it cannot be deleted by name while this handle is open.
  handle_.close();
  if (!placed_) DeleteFileW(widen(path_).c_str());
}

bool PendingFile::fail(const char* what, std::string* error) const {
  // Read first, because building the message may change the thread's last error.
  const DWORD code = GetLastError();
  *error = path_ + ": cannot " + what + " (" + systemErrorText(code) + ")";
  return false;
}

bool PendingFile::create(std::string* error) {
  handle_.reset(CreateFileW(widen(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle_.valid() || fail("create", error);
}

bool PendingFile::write(const std::vector<uint8_t>& bytes, std::string* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(handle_.get(), bytes.data() + done, DWORD(bytes.size() - done), &written,
                   nullptr))
      return fail("write", error);
    // A success that wrote nothing would repeat this loop forever; the error code is set by hand
    // because the call left none for fail to report.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return fail("write", error);
    }
    done += written;
  }
  return true;
}

bool PendingFile::finish(std::string* error) {
  if (!FlushFileBuffers(handle_.get())) return fail("flush it to the disk", error);
  return handle_.close() || fail("close", error);
}

bool PendingFile::placeAtTarget(std::string* error) {
  if (!MoveFileExW(widen(path_).c_str(), widen(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD code = GetLastError();
    *error = target_ + ": cannot replace it with " + path_ + " (" + systemErrorText(code) + ")";
    return false;
  }
  placed_ = true;
  return true;
}

bool PendingFile::holdCopyOf(const std::string& existing, std::string* error) {
  const std::wstring path = widen(path_);
  // A stale one, from a save that was killed, would make the link fail.
  DeleteFileW(path.c_str());
  if (CreateHardLinkW(path.c_str(), widen(existing).c_str(), nullptr)) return true;
  OwnedHandle source(CreateFileW(widen(existing).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!source.valid()) {
    const DWORD code = GetLastError();
    *error = existing + ": cannot read it to keep it (" + systemErrorText(code) + ")";
    return false;
  }
  if (!create(error)) return false;
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source.get(), chunk.data(), DWORD(chunk.size()), &got, nullptr)) {
      const DWORD code = GetLastError();
      *error = existing + ": cannot read it to keep it (" + systemErrorText(code) + ")";
      return false;
    }
    if (got == 0) break;
    chunk.resize(got);
    if (!write(chunk, error)) return false;
    chunk.resize(1 << 16);
  }
  return finish(error);
}
