/*
 * Finds the test program's folder, loads the plugin from there once for all callers, and offers
 * helpers for test file paths and for writing files.
 */
#include "helpers/KestrelUnderTest.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

std::string testProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  // Keeps the last separator: C:\tests\run.exe gives C:\tests\. With no separator, npos + 1 wraps
  // to 0 and the folder is empty.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

PluginModule& kestrelModule() {
  static PluginModule module;
  if (!module.loaded()) {
    std::string error;
    if (!module.load(testProgramFolder() + "Kestrel4.dll", &error)) {
      ADD_FAILURE() << "cannot load Kestrel4.dll: " << error;
    }
  }
  return module;
}

std::string testImage(const char* name) { return std::string(KESTREL_TEST_IMAGES "/") + name; }

std::string testFixture(const char* name) { return std::string(KESTREL_TEST_FIXTURES "/") + name; }

bool writeWholeFile(const std::string& path, const void* bytes, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = fwrite(bytes, 1, size, file) == size;
  return fclose(file) == 0 && written;
}
