// A uniquely named file in the temporary folder for one test, deleted when the
// object goes; the test opens it with whatever access it needs.
#pragma once

#include <windows.h>

#include <string>

class ScratchFile {
 public:
  ScratchFile() {
    char folder[MAX_PATH];
    char name[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    if (GetTempFileNameA(folder, "kst", 0, name)) filePath = name;
  }
  ~ScratchFile() {
    if (!filePath.empty()) DeleteFileA(filePath.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const char* path() const { return filePath.c_str(); }
  HANDLE open(DWORD access) const {
    return CreateFileA(filePath.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

 private:
  std::string filePath;
};
