#include "host/BatchWorkers.h"

#include <string.h>
#include <windows.h>

#include <vector>

#include "api/Owners.h"
#include "host/SystemError.h"
#include "host/TextEncoding.h"

unsigned batchWorkerCount(unsigned asked, size_t files, uint64_t bytesPerFile) {
  unsigned count = asked;
  if (count == 0) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    count = system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory) && bytesPerFile > 0) {
      const uint64_t room = memory.ullAvailPhys < memory.ullAvailVirtual ? memory.ullAvailPhys
                                                                         : memory.ullAvailVirtual;
      // Whole shares only: 1500 MB of room at 400 MB a file gives 3, even with 8 cores. A result
      // of 0 ends as 1 below.
      const uint64_t fit = room / bytesPerFile;
      if (fit < count) count = unsigned(fit);
    }
  }
  if (count > files) count = unsigned(files);
  return count > 0 ? count : 1;
}

namespace {

const char copyPrefix[] = "kestrel-";

// The folder that copies go to, with its trailing separator, or empty.
std::string copyFolder() {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return utf8Of(folder);
}

// The process a copy's name "kestrel-PID-WORKER.dll" gives, or 0.
DWORD processOfCopy(const std::string& name) {
  const size_t prefix = sizeof copyPrefix - 1;
  if (name.compare(0, prefix, copyPrefix) != 0) return 0;
  DWORD process = 0;
  size_t i = prefix;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < prefix + 10; i++)
    process = process * 10 + DWORD(name[i] - '0');
  if (i == prefix || i >= name.size() || name[i] != '-') return 0;
  return process;
}

bool processRuns(DWORD process) {
  HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
  if (!handle) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  CloseHandle(handle);
  return running;
}

// Reads `count` bytes at `offset` of an open file; false when it has fewer.
bool readAt(HANDLE file, uint32_t offset, uint32_t count, uint8_t* into) {
  OVERLAPPED at = {};
  at.Offset = offset;
  DWORD got = 0;
  return ReadFile(file, into, count, &got, &at) && got == count;
}

// The headers of a 32-bit image as they lie at the start of its file.
struct ImageHeaders {
  uint32_t ntAt = 0;
  uint32_t sectionsAt = 0;
  IMAGE_NT_HEADERS32 nt = {};
  std::vector<IMAGE_SECTION_HEADER> sections;
};

bool readImageHeaders(HANDLE file, ImageHeaders* headers) {
  std::vector<uint8_t> start(4096);
  if (!readAt(file, 0, uint32_t(start.size()), start.data())) return false;
  IMAGE_DOS_HEADER dos;
  memcpy(&dos, start.data(), sizeof dos);
  headers->ntAt = uint32_t(dos.e_lfanew);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || headers->ntAt > start.size() - sizeof headers->nt)
    return false;
  IMAGE_NT_HEADERS32& nt = headers->nt;
  memcpy(&nt, start.data() + headers->ntAt, sizeof nt);
  headers->sectionsAt =
      headers->ntAt + 4 + sizeof(IMAGE_FILE_HEADER) + nt.FileHeader.SizeOfOptionalHeader;
  const size_t tableBytes = nt.FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER);
  if (nt.Signature != IMAGE_NT_SIGNATURE ||
      nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC ||
      nt.OptionalHeader.NumberOfRvaAndSizes > IMAGE_NUMBEROF_DIRECTORY_ENTRIES ||
      nt.OptionalHeader.SectionAlignment == 0 || headers->sectionsAt + tableBytes > start.size())
    return false;
  headers->sections.resize(nt.FileHeader.NumberOfSections);
  memcpy(headers->sections.data(), start.data() + headers->sectionsAt, tableBytes);
  return true;
}

// How many sections the loaded image needs: all but the discardable ones at
// the end that no data directory points into. All of them for a signed
// file, whose signature would no longer match.
uint32_t neededSections(const ImageHeaders& headers) {
  const IMAGE_OPTIONAL_HEADER32& optional = headers.nt.OptionalHeader;
  uint32_t named = 0;
  for (uint32_t d = 0; d < optional.NumberOfRvaAndSizes; d++) {
    const IMAGE_DATA_DIRECTORY& entry = optional.DataDirectory[d];
    if (entry.Size == 0) continue;
    if (d == IMAGE_DIRECTORY_ENTRY_SECURITY) return uint32_t(headers.sections.size());
    if (entry.VirtualAddress + entry.Size > named) named = entry.VirtualAddress + entry.Size;
  }
  uint32_t kept = uint32_t(headers.sections.size());
  while (kept > 0 && (headers.sections[kept - 1].Characteristics & IMAGE_SCN_MEM_DISCARDABLE) &&
         headers.sections[kept - 1].VirtualAddress >= named)
    kept--;
  return kept;
}

// A library's file without the sections at its end that it never needs once
// loaded (the debugger's), so that each worker's copy is written and loaded
// as a megabyte or two instead of ten: the loader reads in every section of
// an image whose sections are not page-aligned in the file, and under load
// each copy was mostly the debugger's sections, read by every worker. Empty
// when the file is not laid out that way or has nothing to leave out: the
// copy is then the whole file. The symbols go too; a long section name
// ("/4") then names nothing, which only tools read, never the loader.
std::vector<uint8_t> loadedPartOf(const std::string& path) {
  OwnedHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  ImageHeaders headers;
  if (!file.valid() || !readImageHeaders(file.get(), &headers)) return {};
  const uint32_t kept = neededSections(headers);
  if (kept == 0 || kept == headers.sections.size()) return {};
  IMAGE_NT_HEADERS32& nt = headers.nt;
  uint32_t fileEnd = nt.OptionalHeader.SizeOfHeaders;
  uint32_t imageEnd = 0;
  for (uint32_t i = 0; i < kept; i++) {
    const IMAGE_SECTION_HEADER& section = headers.sections[i];
    if (section.SizeOfRawData > 0 && section.PointerToRawData + section.SizeOfRawData > fileEnd)
      fileEnd = section.PointerToRawData + section.SizeOfRawData;
    const uint32_t span = section.Misc.VirtualSize > section.SizeOfRawData
                              ? section.Misc.VirtualSize
                              : section.SizeOfRawData;
    if (section.VirtualAddress + span > imageEnd) imageEnd = section.VirtualAddress + span;
  }
  // The sections left out must lie after those kept in the file as well.
  for (uint32_t i = kept; i < headers.sections.size(); i++)
    if (headers.sections[i].SizeOfRawData > 0 && headers.sections[i].PointerToRawData < fileEnd)
      return {};
  std::vector<uint8_t> bytes(fileEnd);
  if (!readAt(file.get(), 0, fileEnd, bytes.data())) return {};
  const uint32_t alignment = nt.OptionalHeader.SectionAlignment;
  nt.FileHeader.NumberOfSections = WORD(kept);
  nt.FileHeader.PointerToSymbolTable = 0;
  nt.FileHeader.NumberOfSymbols = 0;
  nt.OptionalHeader.SizeOfImage = (imageEnd + alignment - 1) / alignment * alignment;
  nt.OptionalHeader.CheckSum = 0;
  memcpy(bytes.data() + headers.ntAt, &nt, sizeof nt);
  memset(bytes.data() + headers.sectionsAt + kept * sizeof(IMAGE_SECTION_HEADER), 0,
         (headers.sections.size() - kept) * sizeof(IMAGE_SECTION_HEADER));
  return bytes;
}

// Writes the bytes as a new file at `path`.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                     written == bytes.size();
  const DWORD code = GetLastError();
  CloseHandle(file);
  if (!whole) {
    DeleteFileW(widen(path).c_str());
    SetLastError(code ? code : ERROR_WRITE_FAULT);
  }
  return whole;
}

}  // namespace

void removeStaleModuleCopies() {
  const std::string folder = copyFolder();
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widen(folder + copyPrefix + "*.dll").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = utf8Of(found.cFileName);
    const DWORD process = processOfCopy(name);
    if (process == 0 || process == GetCurrentProcessId() || processRuns(process)) continue;
    // A copy still loaded somewhere cannot be deleted, and stays.
    DeleteFileW(widen(folder + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

ModuleCopy::~ModuleCopy() {
  module_.reset();  // frees the library before its file goes
  if (!path_.empty()) DeleteFileW(widen(path_).c_str());
}

bool ModuleCopy::load(const std::string& original, unsigned worker, std::string* error) {
  const std::string folder = copyFolder();
  if (folder.empty()) {
    *error = "no temporary folder for the module's copies";
    return false;
  }
  path_ = folder + copyPrefix + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(worker) + ".dll";
  const std::vector<uint8_t> loaded = loadedPartOf(original);
  const bool copied = loaded.empty()
                          ? CopyFileW(widen(original).c_str(), widen(path_).c_str(), FALSE)
                          : writeWholeFile(path_, loaded);
  if (!copied) {
    *error = path_ + ": cannot copy the module there (" + systemErrorText(GetLastError()) + ")";
    path_.clear();
    return false;
  }
  module_.reset(new PluginModule);
  return module_->load(path_, error);
}
