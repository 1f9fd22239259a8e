#include "host/PluginModule.h"

#include "host/SystemError.h"
#include "host/TextEncoding.h"

bool readPiplResource(const std::string& path, PiplInfo* info, std::string* error) {
  // Mapped only as data: its resources can be read, its code never runs.
  OwnedLibrary file(LoadLibraryExW(widen(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!file) {
    const DWORD code = GetLastError();
    *error = path + ": cannot be loaded as a library (" + systemErrorText(code) + ")";
    return false;
  }
  HRSRC resource =
      FindResourceExA(file.get(), "PIPL", MAKEINTRESOURCEA(piplResourceId), piplLanguage);
  if (!resource) {
    *error = path + ": not a plug-in: no PIPL resource 16000 in English (United States)";
    return false;
  }
  HGLOBAL loaded = LoadResource(file.get(), resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(file.get(), resource);
  if (!bytes) {
    *error = path + ": its PIPL resource cannot be read";
    return false;
  }
  if (!parsePipl(static_cast<const uint8_t*>(bytes), size, info, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool PluginModule::load(const std::string& path, std::string* error) {
  PiplInfo info;
  if (!readPiplResource(path, &info, error)) return false;
  if (info.kind != fourCharCode("8BIF")) {
    *error = path + ": kind " + fourCharText(info.kind) + " is not a file-format module (8BIF)";
    return false;
  }
  OwnedLibrary library(LoadLibraryW(widen(path).c_str()));
  if (!library) {
    const DWORD code = GetLastError();
    *error = path + ": cannot be loaded (" + systemErrorText(code) + ")";
    return false;
  }
  auto entry = reinterpret_cast<PluginEntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), info.entryPoint.c_str())));
  if (!entry) {
    *error = path + ": has no export " + info.entryPoint + ", the entry point its PIPL names";
    return false;
  }
  library_.reset(library.release());
  entry_ = entry;
  info_ = info;
  path_ = path;
  dataWord_ = 0;
  return true;
}

void PluginModule::adopt(PluginEntryPoint entry, const PiplInfo& info) {
  entry_ = entry;
  info_ = info;
  path_.clear();
  dataWord_ = 0;
}

std::string PluginModule::displayName() const {
  std::string name = info_.name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bool PluginModule::hasDialog(int id) const {
  return library_ && FindResourceA(library_.get(), MAKEINTRESOURCEA(id), RT_DIALOG) != nullptr;
}
