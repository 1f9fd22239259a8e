#include "host/RevertStore.h"

#include <stdio.h>

#include "api/Owners.h"
#include "host/TextEncoding.h"

std::string revertPathFor(const std::string& documentPath) { return documentPath + ".revert"; }

std::vector<uint8_t> loadRevertInfo(const std::string& documentPath, size_t expectedSize) {
  OwnedFile file(_wfopen(widen(revertPathFor(documentPath)).c_str(), L"rb"));
  if (!file) return {};
  std::vector<uint8_t> bytes;
  long size = -1;
  if (fseek(file.get(), 0, SEEK_END) == 0) size = ftell(file.get());
  if (size > 0 && size_t(size) == expectedSize && fseek(file.get(), 0, SEEK_SET) == 0) {
    bytes.resize(size_t(size));
    if (fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) bytes.clear();
  }
  return bytes;
}
