// A uniquely named, empty folder in the temporary folder for one test, removed
// with everything in it when the object goes.
#pragma once

#include <windows.h>

#include <string>

class ScratchFolder {
 public:
  ScratchFolder() {
    char temp[MAX_PATH];
    char name[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The unique name comes as an empty file, which makes way for the folder.
    if (GetTempFileNameA(temp, "ksf", 0, name) && DeleteFileA(name) &&
        CreateDirectoryA(name, nullptr)) {
      folder = name;
    }
  }
  ~ScratchFolder() {
    if (!folder.empty()) removeTree(folder);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool valid() const { return !folder.empty(); }
  const std::string& path() const { return folder; }
  std::string file(const char* name) const { return folder + "\\" + name; }

 private:
  static void removeTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string inner = path + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          removeTree(inner);
        } else {
          SetFileAttributesA(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileA(inner.c_str());
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
  }

  std::string folder;
};
