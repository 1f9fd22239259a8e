/*
 * Turns C runtime descriptor calls into operations that finish completely or throw an ErrorCode.
 * Opening settles the mode, the descriptor and whether closing gives it back, and later reads and
 * writes check that state first. The 16-bit routines go through the block ones and so share their
 * checks, counting and errors. In count-only mode a write changes nothing but the byte count.
 */
#include "support/FileStream.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "support/Bytes.h"
#include "support/ErrorCodes.h"

namespace {

[[noreturn]] void throwForOpenErrno(int error) {
  switch (error) {
    case ENOENT: throw errFileNotFound;
    case EACCES: throw errPermissionDenied;
    case EEXIST:
    case EINVAL: throw errOpenPermission;
    case EMFILE: throw errTooManyFilesOpen;
    default: throw errGeneric;
  }
}

int openFlagsFor(int16_t mode) {
  switch (mode) {
    case FileStream::modeRead: return _O_RDONLY | _O_BINARY;
    case FileStream::modeWrite: return _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY;
    default: return _O_RDWR | _O_BINARY;
  }
}

}  // namespace

FileStream::~FileStream() { free(fileName_); }

void FileStream::setName(const char* name) {
  // Copied before the old name is freed, so a failed allocation keeps the old name.
  char* copy = duplicateString(name);
  free(fileName_);
  fileName_ = copy;
  hasName_ = true;
}

char* FileStream::copyName() const { return duplicateString(fileName_); }

void FileStream::open(int16_t mode, bool ownsDescriptor, int32_t descriptor) {
  byteCount_ = 0;
  // Tested first because counting needs neither a name nor a descriptor: mode 6 (2 | 4) opens here
  // and leaves descriptor_ alone.
  if ((mode & modeCountOnly) && (mode & modeWrite)) {
    openMode_ = mode;
    isOpen_ = true;
    return;
  }
  if (!hasName_ && descriptor == 0) throw errNoFileSpecified;
  if (isOpen_) throw errFileAlreadyOpen;
  if (descriptor != 0) {
    openMode_ = mode;
    ownsDescriptor_ = ownsDescriptor;
    descriptor_ = descriptor;
    isOpen_ = true;
    return;
  }
  // By name only modes 1, 2 and 3 are accepted; an adopted descriptor has already returned with
  // its mode unchecked.
  if (mode != modeRead && mode != modeWrite && mode != (modeRead | modeWrite)) {
    throw errIOPermission;
  }
  openMode_ = mode;
  const int opened = _sopen(fileName_, openFlagsFor(mode), _SH_DENYNO, _S_IREAD | _S_IWRITE);
  // Thrown before isOpen_ is set, so the stream still counts as closed after a failed open.
  if (opened < 0) throwForOpenErrno(errno);
  descriptor_ = opened;
  ownsDescriptor_ = ownsDescriptor;
  isOpen_ = true;
}

void FileStream::close() {
  if (!isOpen_) throw errFileNotOpen;
  // A descriptor that is not owned stays open for its owner; only the stream's own state changes.
  if (!(openMode_ & modeCountOnly) && ownsDescriptor_ && _close(descriptor_) != 0) {
    throw errFileLocked;
  }
  isOpen_ = false;
}

void FileStream::checkReadable() const {
  if (!isOpen_) throw errFileNotOpen;
  if (!(openMode_ & modeRead)) throw errOpenPermission;
}

void FileStream::checkWritable() const {
  if (!isOpen_) throw errFileNotOpen;
  if (!(openMode_ & modeWrite)) throw errOpenPermission;
}

void FileStream::read(void* buffer, uint32_t count) {
  checkReadable();
  uint8_t* next = static_cast<uint8_t*>(buffer);
  // _read may deliver less than asked, so the loop continues until count is used up. If the file
  // ends early, the bytes already read remain in the buffer when errEndOfFile is thrown.
  while (count > 0) {
    const int got = _read(descriptor_, next, count);
    // A failed read is reported as a bad descriptor, whatever errno says.
    if (got < 0) throw errFileLocked;
    if (got == 0) throw errEndOfFile;
    next += got;
    count -= static_cast<uint32_t>(got);
  }
}

void FileStream::writeBlock(const void* buffer, uint32_t count) {
  const uint8_t* next = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    // Cleared so that a write of 0 bytes that sets no error ends as errGeneric, not as a stale
    // code.
    errno = 0;
    const int put = _write(descriptor_, next, count);
    if (put <= 0) throwForErrno(errno);
    next += put;
    count -= static_cast<uint32_t>(put);
  }
}

void FileStream::write(const void* buffer, uint32_t count) {
  checkWritable();
  // Counted before writing, so byteCount_ includes a block whose write then fails.
  byteCount_ += static_cast<int32_t>(count);
  if (openMode_ & modeCountOnly) return;
  writeBlock(buffer, count);
}

uint16_t FileStream::readU16() {
  uint8_t bytes[2];
  read(bytes, 2);
  // Low byte first: 0x34, 0x12 gives 0x1234.
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void FileStream::writeU16(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  write(bytes, 2);
}

void FileStream::throwForErrno(int error) {
  switch (error) {
    case ENOENT: throw errBadFileName;
    case E2BIG: throw errParameter;
    case EBADF: throw errFileLocked;
    case EAGAIN: throw errTooManyFilesOpen;
    case ENOMEM: throw errNoMemory;
    case EACCES: throw errIOPermission;
    case EEXIST: throw errFileExists;
    case EXDEV: throw errExternalFileSystem;
    case EINVAL: throw errParameter;
    case EMFILE: throw errTooManyFilesOpen;
    case ENOSPC: throw errDiskFull;
    case ERANGE: throw errOverflow;
    default: throw errGeneric;
  }
}
