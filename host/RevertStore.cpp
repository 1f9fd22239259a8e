#include "host/RevertStore.h"

#include <stdio.h>

std::string revertPathFor(const std::string& documentPath) { return documentPath + ".revert"; }

std::vector<uint8_t> loadRevertInfo(const std::string& documentPath, size_t expectedSize) {
  FILE* file = fopen(revertPathFor(documentPath).c_str(), "rb");
  if (!file) return {};
  std::vector<uint8_t> bytes;
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  if (size > 0 && size_t(size) == expectedSize && fseek(file, 0, SEEK_SET) == 0) {
    bytes.resize(size_t(size));
    if (fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  }
  fclose(file);
  return bytes;
}

bool storeRevertInfo(const std::string& documentPath, const std::vector<uint8_t>& bytes) {
  const std::string path = revertPathFor(documentPath);
  if (bytes.empty()) {
    remove(path.c_str());
    return true;
  }
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (fclose(file) != 0 || !written) {
    remove(path.c_str());
    return false;
  }
  return true;
}
