/*
 * Makes a uniquely named folder under the temporary path and deletes it with its contents at the
 * end. Paths are kept as UTF-8 with a trailing backslash, so names can be appended directly, and
 * are widened for the system calls. If creation fails, the path stays empty, and listing and
 * cleanup do nothing.
 */
#include "helpers/ScratchFolder.h"

#include <windows.h>

#include "host/TextEncoding.h"

ScratchFolder::ScratchFolder() {
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) return;
  static unsigned made = 0;
  // The counter separates folders made by one process within the same clock tick.
  const std::wstring folder = std::wstring(temp, length) + L"kst" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++made);
  if (CreateDirectoryW(folder.c_str(), nullptr)) path_ = utf8Of(folder) + "\\";
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  emptyFolder(path_);
  RemoveDirectoryW(widen(path_).c_str());
}

std::vector<std::string> ScratchFolder::names() const {
  return path_.empty() ? std::vector<std::string>() : folderNames(path_);
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> found;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((widen(folder) + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") found.push_back(utf8Of(name));
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return found;
}

// Does not descend: a subfolder that still holds something cannot be removed, which makes the
// result false while the remaining entries are still tried.
bool emptyFolder(const std::string& folder) {
  const std::wstring wideFolder = widen(folder);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((wideFolder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = wideFolder + name;
    // A read-only file would otherwise refuse deletion.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const bool removed = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                             ? RemoveDirectoryW(path.c_str())
                             : DeleteFileW(path.c_str());
    empty = empty && removed;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return empty;
}
