#include "host/BatchWorkers.h"

#include <windows.h>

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
  if (!CopyFileW(widen(original).c_str(), widen(path_).c_str(), FALSE)) {
    *error = path_ + ": cannot copy the module there (" + systemErrorText(GetLastError()) + ")";
    path_.clear();
    return false;
  }
  module_.reset(new PluginModule);
  return module_->load(path_, error);
}
