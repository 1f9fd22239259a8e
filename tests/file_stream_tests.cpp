// FileStream and the byte routines, on real files of the Windows C runtime.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "helpers/ScratchFile.h"
#include "helpers/Thrown.h"
#include "support/Bytes.h"
#include "support/ErrorCodes.h"
#include "support/FileStream.h"

namespace {

// A scratch file holding the given bytes.
class TempFile : public ScratchFile {
 public:
  // Opens in binary mode, so the runtime does not turn 0x0A into CR LF and the file holds exactly
  // the given bytes. With no bytes the file is still created or cut to zero length, and fwrite is
  // not handed the data pointer of an empty vector.
  explicit TempFile(const std::vector<uint8_t>& bytes = {}) {
    FILE* file = fopen(path(), "wb");
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  std::vector<uint8_t> contents() const {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path(), "rb");
    // The byte is held in an int so that 0xFF (255) stays distinct from EOF and does not end the
    // loop early.
    for (int c; (c = fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
    return bytes;
  }
};

TEST(FileStream, CountOnlyNeedsNoNameAndWritesNothing) {
  FileStream stream;
  // Count-only has to be combined with write; on its own it is refused, as OpenRefusals shows.
  stream.open(FileStream::modeWrite | FileStream::modeCountOnly, true, 0);
  const char block[10] = {};
  stream.write(block, 10);
  stream.writeU16(7);
  // Ten bytes from the block and two from the 16-bit value.
  EXPECT_EQ(stream.byteCount(), 12);
  // An open count-only stream is simply reset by another count-only open.
  stream.open(FileStream::modeWrite | FileStream::modeCountOnly, true, 0);
  // Had the second open carried on from the first, the count would still be 12.
  EXPECT_EQ(stream.byteCount(), 0);
  stream.close();
  EXPECT_FALSE(stream.isOpen());
}

TEST(FileStream, OpenRefusals) {
  TempFile file;
  struct Case {
    const char* what;
    bool named;
    int16_t mode;
    ErrorCode expected;
  } cases[] = {
      {"no name and no descriptor", false, FileStream::modeRead, errNoFileSpecified},
      {"mode 0", true, 0, errIOPermission},
      {"count-only without write", true, FileStream::modeCountOnly, errIOPermission},
      {"read and count-only", true, FileStream::modeRead | FileStream::modeCountOnly,
       errIOPermission},
  };
  for (const Case& c : cases) {
    FileStream stream;
    // Rows other than the first get a valid name, so that the mode alone is the reason for the
    // refusal.
    if (c.named) stream.setName(file.path());
    EXPECT_EQ(codeThrownBy([&] { stream.open(c.mode, true, 0); }), c.expected) << c.what;
    EXPECT_FALSE(stream.isOpen()) << c.what;
  }

  FileStream stream;
  stream.setName(file.path());
  stream.open(FileStream::modeRead, true, 0);
  EXPECT_EQ(codeThrownBy([&] { stream.open(FileStream::modeRead, true, 0); }), errFileAlreadyOpen);
  // The refused second open leaves the first one in force: close on a stream that is not open
  // would throw errFileNotOpen.
  stream.close();
}

// Failures of open have codes of their own, unlike the general table in ErrnoTable: a missing file
// gives errFileNotFound rather than errBadFileName, and denied access errPermissionDenied rather
// than errIOPermission.
TEST(FileStream, OpenFailuresMapTheRuntimeErrno) {
  FileStream missing;
  missing.setName("Z:\\no\\such\\folder\\kestrel.dat");
  EXPECT_EQ(codeThrownBy([&] { missing.open(FileStream::modeRead, true, 0); }), errFileNotFound);
  EXPECT_FALSE(missing.isOpen());

  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  FileStream directory;  // a folder cannot be opened as a file for writing
  directory.setName(dir);
  EXPECT_EQ(codeThrownBy([&] { directory.open(FileStream::modeWrite, true, 0); }),
            errPermissionDenied);
}

TEST(FileStream, ReadsWhatItWroteLittleEndian) {
  TempFile file;
  FileStream out;
  out.setName(file.path());
  out.open(FileStream::modeWrite, true, 0);
  out.writeU16(0x1234);
  out.write("abc", 3);
  EXPECT_EQ(out.byteCount(), 5);
  out.close();
  EXPECT_EQ(file.contents(), (std::vector<uint8_t>{0x34, 0x12, 'a', 'b', 'c'}));

  FileStream in;
  in.setName(file.path());
  in.open(FileStream::modeRead, true, 0);
  EXPECT_EQ(in.readU16(), 0x1234);
  char text[3];
  in.read(text, 0);  // reads nothing, throws nothing
  in.read(text, 3);
  EXPECT_EQ(memcmp(text, "abc", 3), 0);
  // The reads of two and three bytes have used up all five, so one more byte meets the end.
  EXPECT_EQ(codeThrownBy([&] { in.read(text, 1); }), errEndOfFile);
  in.close();
}

TEST(FileStream, ShortFilesEndWithEndOfFile) {
  TempFile hundred(std::vector<uint8_t>(100, 0x5A));
  FileStream in;
  in.setName(hundred.path());
  in.open(FileStream::modeRead, true, 0);
  std::vector<uint8_t> record(262);
  // A partial read is an error too: 100 of the 262 bytes exist, and the caller gets the exception
  // instead of a short count.
  EXPECT_EQ(codeThrownBy([&] { in.read(record.data(), 262); }), errEndOfFile);
  in.close();

  TempFile oneByte(std::vector<uint8_t>{0x34});
  in.setName(oneByte.path());  // the name can be replaced and the stream reused
  in.open(FileStream::modeRead, true, 0);
  EXPECT_EQ(codeThrownBy([&] { in.readU16(); }), errEndOfFile);
  in.close();
}

TEST(FileStream, OperationsOutsideTheOpenMode) {
  TempFile file;
  FileStream stream;
  stream.setName(file.path());
  char byte = 0;
  EXPECT_EQ(codeThrownBy([&] { stream.read(&byte, 1); }), errFileNotOpen);
  EXPECT_EQ(codeThrownBy([&] { stream.write(&byte, 1); }), errFileNotOpen);
  // Closing is not idempotent: a stream that is not open throws here as read and write do.
  EXPECT_EQ(codeThrownBy([&] { stream.close(); }), errFileNotOpen);

  stream.open(FileStream::modeRead, true, 0);
  // Using an open stream in the wrong direction has a different code from using a closed one.
  EXPECT_EQ(codeThrownBy([&] { stream.write(&byte, 1); }), errOpenPermission);
  stream.close();
  stream.open(FileStream::modeWrite, true, 0);
  EXPECT_EQ(codeThrownBy([&] { stream.read(&byte, 1); }), errOpenPermission);
  stream.close();
}

TEST(FileStream, AdoptedDescriptorIsClosedOnlyWhenOwned) {
  TempFile file(std::vector<uint8_t>{1, 2});
  const int descriptor = _open(file.path(), _O_RDONLY | _O_BINARY);
  // Zero is ruled out as well as -1, because open takes a descriptor of 0 to mean that none was
  // given.
  ASSERT_GT(descriptor, 0);
  {
    FileStream borrowed;
    // The false argument marks the descriptor as borrowed, so the stream's close must leave it to
    // the test.
    borrowed.open(FileStream::modeRead, false, descriptor);
    EXPECT_EQ(borrowed.readU16(), 0x0201);
    borrowed.close();
  }
  // _close returns 0 only for a descriptor that is still open, which proves that the stream did
  // not close it.
  EXPECT_EQ(_close(descriptor), 0) << "a borrowed descriptor stays open";
}

TEST(FileStream, FailedWriteMapsErrno) {
  TempFile file;
  // A descriptor opened for reading only: the write fails with EBADF.
  const int descriptor = _open(file.path(), _O_RDONLY | _O_BINARY);
  ASSERT_GT(descriptor, 0);
  FileStream stream;
  // The stream is told that it may write, so its own mode check passes and the failure comes from
  // the runtime. Passing true hands over the descriptor, which is why the test never calls _close
  // itself.
  stream.open(FileStream::modeWrite, true, descriptor);
  EXPECT_EQ(codeThrownBy([&] { stream.write("x", 1); }), errFileLocked);
  EXPECT_EQ(stream.byteCount(), 1) << "the count is added before the write";
  stream.close();
}

TEST(FileStream, ErrnoTable) {
  const struct {
    int error;
    ErrorCode code;
  } table[] = {
      {ENOENT, errBadFileName}, {E2BIG, errParameter},
      {EBADF, errFileLocked},   {EAGAIN, errTooManyFilesOpen},
      {ENOMEM, errNoMemory},    {EACCES, errIOPermission},
      {EEXIST, errFileExists},  {EXDEV, errExternalFileSystem},
      {EINVAL, errParameter},   {EMFILE, errTooManyFilesOpen},
      {ENOSPC, errDiskFull},    {ERANGE, errOverflow},
      {EPIPE, errGeneric},      {0, errGeneric},
  };
  for (const auto& row : table) {
    // The error is passed in as a value, so no real failure is needed. The call throws even for 0,
    // which like EPIPE ends as errGeneric.
    EXPECT_EQ(codeThrownBy([&] { FileStream::throwForErrno(row.error); }), row.code)
        << "errno " << row.error;
  }
}

TEST(Bytes, DuplicateStringKeepsLongStringsWhole) {
  EXPECT_EQ(duplicateString(nullptr), nullptr);
  // The lengths lie on both sides of what 16 bits can hold: a length cut to 16 bits would turn
  // 70000 into 4464. Length 0 must give an empty string of its own, not the null that a null
  // source gives.
  for (size_t length : {size_t(0), size_t(65534), size_t(65535), size_t(70000)}) {
    std::string text(length, 'k');
    char* copy = duplicateString(text.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(strlen(copy), length);
    EXPECT_EQ(text, copy);
    // The copy belongs to the caller and is released with free, not delete.
    free(copy);
  }
}

// The source is the first argument and the destination the second, the reverse of memcpy. The
// overlapping copy relies on going forward: from the end, block[5] would become 8 before it was
// read for block[3], which needs the old 6.
TEST(Bytes, CopyBytesGoesForwardSourceFirst) {
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  copyBytes(block + 2, block, 6);  // destination before the source: safe
  EXPECT_EQ(memcmp(block, (const uint8_t[]){3, 4, 5, 6, 7, 8, 7, 8}, 8), 0);
  copyBytes(block, block + 1, 0);
  // A count of zero writes nothing, so block[1] keeps the 4 from the copy before.
  EXPECT_EQ(block[1], 4);
  // Only the low byte of the value is used, so 0x1AB fills with 0xAB, and the 6 in the fourth
  // place shows that the fill stops after three bytes.
  fillBytes(block, 0x1AB, 3);
  EXPECT_EQ(memcmp(block, (const uint8_t[]){0xAB, 0xAB, 0xAB, 6}, 4), 0);
}

}  // namespace
