// Reads a 32-bit PE file from its bytes, as a linker's output is on disk,
// without the loader: the export directory and the resource tree. Every
// offset is checked against the file, so a malformed image fails cleanly.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct PeExport {
  std::string name;  // empty for an export by ordinal only
  uint32_t ordinal;
  uint32_t address;  // RVA
};

struct PeResource {
  std::string typeName;  // for a named type, else empty
  uint32_t typeId;       // for a numbered type
  std::string name;      // for a named resource, else empty
  uint32_t id;
  uint32_t language;
  std::vector<uint8_t> data;
};

class PeImage {
 public:
  bool load(const std::string& path, std::string* error);

  // The module name the export directory gives and its exports.
  bool readExports(std::string* moduleName, std::vector<PeExport>* exports,
                   std::string* error) const;
  // Every leaf of the resource tree.
  bool readResources(std::vector<PeResource>* resources, std::string* error) const;

 private:
  struct Section {
    uint32_t address;
    uint32_t size;
    uint32_t fileOffset;
    uint32_t fileSize;
  };
  // The file offset of `size` bytes at an RVA; false when they lie outside the file.
  bool offsetOf(uint32_t rva, uint32_t size, uint32_t* offset) const;
  bool read32(uint32_t offset, uint32_t* value) const;
  bool read16(uint32_t offset, uint16_t* value) const;
  bool cString(uint32_t rva, std::string* text) const;
  bool resourceName(uint32_t base, uint32_t nameField, std::string* text) const;
  bool walkResources(uint32_t base, uint32_t directory, int level, PeResource& path,
                     std::vector<PeResource>* resources, std::string* error) const;

  std::vector<uint8_t> bytes_;
  std::vector<Section> sections_;
  uint32_t exportRva_ = 0, exportSize_ = 0, resourceRva_ = 0, resourceSize_ = 0;
};
