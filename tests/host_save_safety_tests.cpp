// A save through the host program either puts the new JPEG and its record in
// place together or leaves the old file and the old record as they were, and
// never calls done what did not reach the disk: read-only files, a record
// that cannot be written, a disk with room for the JPEG but not its record.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/Owners.h"
#include "helpers/HostProgramRun.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFolder.h"
#include "host/RevertStore.h"
#include "host/TextEncoding.h"

namespace {

const std::string oldJpeg = "the old JPEG";
const std::string oldRecord(20, 'r');

// An earlier save's file and record in `folder`; the save under test goes there.
struct SaveTarget {
  explicit SaveTarget(const std::string& folder)
      : file(folder + "out.jpg"), record(revertPathFor(file)) {}
  bool putOldSave() const {
    return writeFileContents(file, oldJpeg) && writeFileContents(record, oldRecord);
  }
  ProgramRun save() const {
    return runHost("--unattended save " + inQuotes(testImage("testorig.ppm")) + " " +
                   inQuotes(file) + " --quality 5");
  }
  // The run failed, said so, and left the old file and none of the host's working files.
  void expectFailedAndOldFileKept(const ProgramRun& run) const {
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_TRUE(contains(run.output, "the save failed: " + file + " was not written"))
        << run.output;
    EXPECT_FALSE(contains(run.output, "wrote ")) << run.output;
    EXPECT_EQ(fileContents(file), oldJpeg);
    for (const std::string& working : {file + ".part", record + ".part", record + ".old"})
      EXPECT_FALSE(fileExists(working)) << working;
  }

  std::string file;
  std::string record;
};

bool makeFolder(const std::string& path) { return CreateDirectoryW(widen(path).c_str(), nullptr); }
bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(HostSaveSafety, ReadOnlyFilesAreNotReplaced) {
  ScratchFolder folder;
  const SaveTarget target(folder.path());
  for (const std::string& readOnly : {target.file, target.record}) {
    SCOPED_TRACE(readOnly);
    ASSERT_TRUE(target.putOldSave());
    ASSERT_TRUE(SetFileAttributesW(widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    const ProgramRun run = target.save();
    SetFileAttributesW(widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
    target.expectFailedAndOldFileKept(run);
    EXPECT_TRUE(contains(run.output, readOnly + " is read-only")) << run.output;
    EXPECT_EQ(fileContents(target.record), oldRecord);
  }
}

TEST(HostSaveSafety, RecordThatCannotBeWrittenLeavesTheOldFileAndRecord) {
  const struct Case {
    const char* what;
    bool recordIsFolder;  // else the record's working file is a folder
    const char* explanation;
  } cases[] = {
      {"the record's place is a folder", true, "out.jpg.revert is a folder"},
      {"the record cannot be created beside it", false, "out.jpg.revert.part: cannot create ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const SaveTarget target(folder.path());
    ASSERT_TRUE(target.putOldSave());
    if (c.recordIsFolder) {
      ASSERT_TRUE(DeleteFileW(widen(target.record).c_str()));
      ASSERT_TRUE(makeFolder(target.record));
    } else {
      ASSERT_TRUE(makeFolder(target.record + ".part"));
    }
    const ProgramRun run = target.save();
    if (!c.recordIsFolder) RemoveDirectoryW(widen(target.record + ".part").c_str());
    target.expectFailedAndOldFileKept(run);
    EXPECT_TRUE(contains(run.output, c.explanation)) << run.output;
    if (c.recordIsFolder)
      EXPECT_TRUE(isFolder(target.record));
    else
      EXPECT_EQ(fileContents(target.record), oldRecord);
  }
}

// The last step fails: the JPEG cannot replace a file that another program
// holds open, after the record has gone in; the old record comes back.
TEST(HostSaveSafety, FileThatCannotBeReplacedKeepsItsOldRecord) {
  ScratchFolder folder;
  const SaveTarget target(folder.path());
  ASSERT_TRUE(target.putOldSave());
  OwnedHandle heldOpen(
      CreateFileW(widen(target.file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(heldOpen.valid());
  const ProgramRun run = target.save();
  heldOpen.close();
  target.expectFailedAndOldFileKept(run);
  EXPECT_TRUE(contains(run.output, target.file + ": cannot replace it with ")) << run.output;
  EXPECT_EQ(fileContents(target.record), oldRecord);
}

constexpr uint64_t smallDiskBytes = 64 * 1024;
constexpr uint64_t pageBytes = 4096;

uint64_t freeBytesOf(const std::string& folder) {
  ULARGE_INTEGER available = {}, total = {};
  if (!GetDiskFreeSpaceExW(widen(folder).c_str(), &available, &total, nullptr)) return 0;
  return available.QuadPart;
}

bool isTheSmallDisk(const std::string& folder) {
  ULARGE_INTEGER available = {}, total = {};
  return GetDiskFreeSpaceExW(widen(folder).c_str(), &available, &total, nullptr) &&
         total.QuadPart == smallDiskBytes;
}

// Fills the disk with one file, then frees `leftBytes` (whole pages) of it.
bool fillDiskBut(const std::string& folder, uint64_t leftBytes) {
  OwnedHandle filler(CreateFileW(widen(folder + "filler").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!filler.valid()) return false;
  const std::vector<char> page(pageBytes, 'f');
  uint64_t size = 0;
  DWORD written = 0;
  while (WriteFile(filler.get(), page.data(), DWORD(page.size()), &written, nullptr) && written)
    size += written;
  if (size < leftBytes) return false;
  // Wine fails to set a file's end where it already is on a full disk.
  LARGE_INTEGER end;
  end.QuadPart = LONGLONG(size - leftBytes);
  if (leftBytes > 0 &&
      !(SetFilePointerEx(filler.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(filler.get())))
    return false;
  return filler.close() && freeBytesOf(folder) == leftBytes;
}

TEST(HostSaveOnFullDisk, NothingIsCalledWrittenThatDidNotReachTheDisk) {
  const std::string disk = KESTREL_SMALL_DISK "\\";
  if (!isTheSmallDisk(disk))
    GTEST_SKIP() << disk << " is not the 64 KB disk that the ctest fixture SmallDisk mounts "
                 << "(tools/small-disk.sh, which needs root)";
  // The JPEG that this save writes, and the pages it takes on the disk.
  ScratchFolder elsewhere;
  const SaveTarget measure(elsewhere.path());
  ASSERT_EQ(measure.save().exitCode, 0u);
  const uint64_t jpegPages = (fileContents(measure.file).size() + pageBytes - 1) / pageBytes;
  ASSERT_LT(jpegPages, 8u) << "the small disk holds the JPEG and the old files";

  const struct Case {
    const char* what;
    uint64_t leftBytes;
    const char* explanation;
  } cases[] = {
      {"room for the JPEG, none for its record", jpegPages * pageBytes,
       "out.jpg.revert.part: cannot write ("},
      {"no room for the JPEG", 0, "ALERT: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(emptyFolder(disk));
    const SaveTarget target(disk);
    ASSERT_TRUE(target.putOldSave());
    ASSERT_TRUE(fillDiskBut(disk, c.leftBytes));
    const ProgramRun run = target.save();
    target.expectFailedAndOldFileKept(run);
    EXPECT_TRUE(contains(run.output, c.explanation)) << run.output;
    EXPECT_EQ(fileContents(target.record), oldRecord);
  }
  emptyFolder(disk);
}

// A find whose chosen save finds the disk full: its trials were measured in
// memory and wrote nothing, and the old file and record stay as they were.
TEST(HostSaveOnFullDisk, FindWhoseSaveFailsLeavesNoFile) {
  const std::string disk = KESTREL_SMALL_DISK "\\";
  if (!isTheSmallDisk(disk))
    GTEST_SKIP() << disk << " is not the 64 KB disk that the ctest fixture SmallDisk mounts "
                 << "(tools/small-disk.sh, which needs root)";
  ASSERT_TRUE(emptyFolder(disk));
  const SaveTarget target(disk);
  ASSERT_TRUE(target.putOldSave());
  // One page: the choice (quality 84, over 6 K) does not fit.
  ASSERT_TRUE(fillDiskBut(disk, pageBytes));
  const ProgramRun run = runHost("--unattended find " + inQuotes(testImage("testorig.ppm")) + " " +
                                 inQuotes(target.file) + " --target 6K");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_TRUE(contains(run.output, "  trial 7: quality  83 gives ")) << run.output;
  EXPECT_TRUE(contains(run.output, "the save at quality 84 failed")) << run.output;
  EXPECT_TRUE(contains(run.output, "the find failed: " + target.file + " was not written"))
      << run.output;
  EXPECT_EQ(fileContents(target.file), oldJpeg);
  EXPECT_EQ(fileContents(target.record), oldRecord);
  std::vector<std::string> names = folderNames(disk);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "out.jpg", "out.jpg.revert"}));
  emptyFolder(disk);
}

}  // namespace
