/*
 * Settles how many files a batch works on at once, and gives a further worker its own module by
 * copying the library and loading the copy. ModuleCopy's path is set only while there may be a
 * copy to delete.
 */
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
      // Whole shares only: 1500 MB of room at 400 MB a file gives 3, even with 8 cores. A result
      // of 0 ends as 1 below.
      const uint64_t fit = room / bytesPerFile;
      if (fit < count) count = unsigned(fit);
    }
  }
  if (count > files) count = unsigned(files);
  return count > 0 ? count : 1;
}

ModuleCopy::~ModuleCopy() {
  module_.reset();  // frees the library before its file goes
  if (!path_.empty()) DeleteFileW(widen(path_).c_str());
}

bool ModuleCopy::load(const std::string& original, unsigned worker, std::string* error) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) {
    *error = "no temporary folder for the module's copies";
    return false;
  }
  path_ = utf8Of(folder) + "kestrel-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(worker) + ".dll";
  if (!CopyFileW(widen(original).c_str(), widen(path_).c_str(), FALSE)) {
    *error = path_ + ": cannot copy the module there (" + systemErrorText(GetLastError()) + ")";
    // Keeps the destructor from deleting a copy that was not made. After a failed load the path
    // stays, so that copy is still removed.
    path_.clear();
    return false;
  }
  module_.reset(new PluginModule);
  return module_->load(path_, error);
}
