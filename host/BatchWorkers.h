// The workers of a batch: how many, and the module instance each one uses.
#pragma once

#include <memory>
#include <string>

#include "host/PluginModule.h"

// The number of files to work on at once: `asked` when given, else the
// number of cores, lowered so that each file can have `bytesPerFile` of the
// free memory and of this 32-bit process's free address space; at least 1,
// at most `files`.
unsigned batchWorkerCount(unsigned asked, size_t files, uint64_t bytesPerFile);

// A module of its own for a worker other than the first: a copy of the
// library in the temporary folder under a name of its own, without the
// sections that only a debugger reads, loaded there, and removed again when
// the object goes.
// Removes the module copies that batches of processes no longer running left
// in the temporary folder (a batch killed outright never removes its own).
// A copy is named after its process; one whose process still runs, or that
// is still loaded, stays.
void removeStaleModuleCopies();

class ModuleCopy {
 public:
  ModuleCopy() = default;
  ~ModuleCopy();
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;

  bool load(const std::string& original, unsigned worker, std::string* error);
  PluginModule& module() { return *module_; }

 private:
  std::unique_ptr<PluginModule> module_;
  std::string path_;
};
