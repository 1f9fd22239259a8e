#include "persist/PresetFile.h"

#include <string.h>
#include <windows.h>

#include <new>

#include "engine/settings/SettingsTable.h"
#include "support/ErrorCodes.h"
#include "support/FileStream.h"

namespace {

constexpr size_t pathBufferSize = 600;
constexpr char presetFileName[] = "Ks4preffile.dat";
constexpr char temporarySuffix[] = ".new";

// Closes a stream still open when a failure leaves its scope; a close failing
// there must not replace the failure on its way. The success path closes
// through close(), whose own failure is reported.
class StreamCloser {
 public:
  explicit StreamCloser(FileStream& stream) : stream_(stream) {}
  ~StreamCloser() {
    if (!stream_.isOpen()) return;
    try {
      stream_.close();
    } catch (ErrorCode) {
    }
  }
  StreamCloser(const StreamCloser&) = delete;
  StreamCloser& operator=(const StreamCloser&) = delete;

  void close() { stream_.close(); }

 private:
  FileStream& stream_;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The host program's path: the first word of the command line, or, when it
// is quoted, everything up to the closing quote, blanks included.
void findProgramPath(const char* commandLine, const char** start, const char** end) {
  const char* at = commandLine;
  while (isBlank(*at)) at++;
  if (*at == '"') {
    at++;
    const char* quote = strchr(at, '"');
    *start = at;
    *end = quote ? quote : at + strlen(at);
    return;
  }
  *start = at;
  while (*at && !isBlank(*at)) at++;
  *end = at;
}

std::string joinedPath(const char* folder, size_t folderLength) {
  try {
    std::string path(folder, folderLength);
    path += '\\';
    path += presetFileName;
    return path;
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}

std::unique_ptr<PresetList> newPresetList() {
  std::unique_ptr<PresetList> list(new (std::nothrow) PresetList);
  if (!list) throw errNoMemory;
  return list;
}

std::unique_ptr<PresetRecord> readRecord(FileStream& stream) {
  std::unique_ptr<PresetRecord> record(new (std::nothrow) PresetRecord);
  if (!record) throw errNoMemory;
  stream.read(record.get(), presetFileRecordSize);
  record->name[presetNameSize - 1] = '\0';
  // The setters' clamp; the alpha channel's rule waits for the image.
  const CompressionSettings read = withPresetSettings(CompressionSettings(), record->settings);
  record->settings = presetSettingsOf(clampedSettings(read, true));
  return record;
}

void writeRecords(const std::string& path, const PresetList& list) {
  FileStream stream;
  stream.setName(path.c_str());
  stream.open(FileStream::modeWrite, true, 0);
  StreamCloser closer(stream);
  const unsigned total = list.count();
  const unsigned count = total < maxPresetFileRecords ? total : maxPresetFileRecords;
  stream.write(presetFileMagic, presetFileMagicSize);
  stream.writeU16(static_cast<uint16_t>(count));
  unsigned written = 0;
  list.forEach([&](const PresetRecord& record) {
    if (written == count) return;
    stream.write(&record, presetFileRecordSize);
    written++;
  });
  closer.close();
}

ErrorCode codeForReplaceError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return errFileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return errPermissionDenied;
    case ERROR_DISK_FULL: return errDiskFull;
    default: return errIO;
  }
}

// Replaces the target in one step: it is either the old file or the new one.
void putInPlace(const std::string& temporary, const std::string& path) {
  if (!MoveFileExA(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw codeForReplaceError(GetLastError());
  }
}

// The file is replaced by a rename, which Windows refuses for a read-only
// target but Wine, run as root, performs: the module refuses it itself.
void refuseReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    throw errPermissionDenied;
}

std::string temporaryPathFor(const std::string& path) {
  try {
    return path + temporarySuffix;
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}

}  // namespace

std::string presetFilePathFor(const char* commandLine) {
  if (!commandLine) return std::string();
  const char* start = nullptr;
  const char* end = nullptr;
  findProgramPath(commandLine, &start, &end);
  const char* folderEnd = start;
  for (const char* at = start; at < end; at++) {
    if (*at == '\\') folderEnd = at;
  }
  const size_t folderLength = static_cast<size_t>(folderEnd - start);
  // Folder, backslash, name and terminator must fit pathBufferSize, the
  // buffer the path is built in; a cut folder would name some other folder.
  if (folderLength + 1 + sizeof presetFileName > pathBufferSize) return std::string();
  return joinedPath(start, folderLength);
}

std::string presetFilePath() { return presetFilePathFor(GetCommandLineA()); }

std::unique_ptr<PresetList> readPresetFile(const std::string& path) {
  if (path.empty()) throw errNoFileSpecified;
  std::unique_ptr<PresetList> list = newPresetList();
  FileStream stream;
  stream.setName(path.c_str());
  stream.open(FileStream::modeRead, true, 0);
  StreamCloser closer(stream);
  char magic[presetFileMagicSize];
  stream.read(magic, sizeof magic);
  if (memcmp(magic, presetFileMagic, presetFileMagicSize) != 0) throw errBadFormat;
  const unsigned count = stream.readU16();
  for (unsigned i = 0; i < count; i++) list->append(readRecord(stream));
  closer.close();
  return list;
}

void writePresetFile(const std::string& path, const PresetList* list) {
  if (!list) return;
  if (path.empty()) throw errNoFileSpecified;
  refuseReadOnly(path);
  const std::string temporary = temporaryPathFor(path);
  try {
    writeRecords(temporary, *list);
    putInPlace(temporary, path);
  } catch (ErrorCode) {
    DeleteFileA(temporary.c_str());
    throw;
  }
}
