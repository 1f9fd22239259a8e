/*
 * Loads a module in two stages: its property list is read from a data mapping and its kind
 * checked, and then the library is loaded as code and its entry point looked up. The members
 * change after the last check has passed, so a failed load leaves the object as it was.
 */
#include "host/PluginModule.h"

namespace {

// Falls back to the number, such as "error 5", when the system has no text. The full stop and line
// break that end system messages are trimmed because callers put the text in parentheses.
std::string lastErrorText() {
  const DWORD code = GetLastError();
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 sizeof text, nullptr);
  std::string message = text;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

bool readPiplResource(const std::string& path, PiplInfo* info, std::string* error) {
  // Mapped only as data: its resources can be read, its code never runs.
  OwnedLibrary file(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!file) {
    *error = path + ": cannot be loaded as a library (" + lastErrorText() + ")";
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
  // The parser copies the strings it keeps, so info does not point into the mapped file.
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
  // This load can run the library's own start-up code, which is why the kind is checked before it.
  OwnedLibrary library(LoadLibraryA(path.c_str()));
  if (!library) {
    *error = path + ": cannot be loaded (" + lastErrorText() + ")";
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
  // The word belongs to one module; the next one must start from zero, not from its predecessor's
  // value.
  dataWord_ = 0;
  return true;
}

// Leaves library_ alone, since the caller answers for the code behind entry staying loaded.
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
