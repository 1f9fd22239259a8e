// A file-format module loaded as a host loads one: its property list read
// from the file first (without running any of its code), then the library
// loaded and the entry point that the list names looked up.
#pragma once

#include <windows.h>

#include <string>

#include "api/HostApi.h"
#include "api/Owners.h"
#include "host/PiplReader.h"

// The property list's resource: type "PIPL", id 16000, English (United States).
constexpr WORD piplResourceId = 16000;
constexpr WORD piplLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

class PluginModule {
 public:
  PluginModule() = default;
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads the module at `path`. False with a reason when the file is no
  // library, has no property list, is not a file-format module (kind 8BIF) or
  // lacks the export its list names.
  bool load(const std::string& path, std::string* error);

  // A module that is already in this process, for tests of the host itself.
  void adopt(PluginEntryPoint entry, const PiplInfo& info);

  bool loaded() const { return entry_ != nullptr; }
  PluginEntryPoint entry() const { return entry_; }
  const PiplInfo& info() const { return info_; }
  const std::string& path() const { return path_; }
  // The name without its trailing blanks.
  std::string displayName() const;

  // The data word that the host keeps for this module across all its calls.
  intptr_t* dataWord() { return &dataWord_; }

 private:
  OwnedLibrary library_;
  PluginEntryPoint entry_ = nullptr;
  PiplInfo info_;
  std::string path_;
  intptr_t dataWord_ = 0;
};

// Reads the property list resource out of a library file without running it.
bool readPiplResource(const std::string& path, PiplInfo* info, std::string* error);
