/*
 * Loads a whole PE file into memory and answers queries by following offsets within those bytes.
 * load() checks the headers and records the directory addresses and the section table; the two
 * readers depend on these and report a missing directory if nothing was loaded. Addresses in the
 * image are RVAs, which offsetOf turns into file offsets through the sections, while the read
 * helpers refuse anything beyond the end. A failure returns false with a reason in `error`, and
 * results gathered before it may remain.
 */
#include "helpers/PeImage.h"

#include <stdio.h>
#include <string.h>

namespace {

bool fail(const std::string& reason, std::string* error) {
  *error = reason;
  return false;
}

}  // namespace

bool PeImage::read32(uint32_t offset, uint32_t* value) const {
  // Comparing the bytes left, instead of offset + 4, cannot overflow; the first test keeps the
  // subtraction from wrapping. In a 100-byte file, offset 96 is the last that passes.
  if (offset > bytes_.size() || bytes_.size() - offset < 4) return false;
  memcpy(value, bytes_.data() + offset, 4);
  return true;
}

bool PeImage::read16(uint32_t offset, uint16_t* value) const {
  if (offset > bytes_.size() || bytes_.size() - offset < 2) return false;
  memcpy(value, bytes_.data() + offset, 2);
  return true;
}

bool PeImage::offsetOf(uint32_t rva, uint32_t size, uint32_t* offset) const {
  for (const Section& section : sections_) {
    if (rva < section.address || rva - section.address >= section.fileSize) continue;
    const uint32_t within = rva - section.address;
    // The range must fit in the one section that holds its start. With a section at RVA 0x1000,
    // file offset 0x400 and file size 0x200, RVA 0x1010 maps to 0x410 and may span at most 0x1F0
    // bytes.
    if (section.fileSize - within < size) return false;
    *offset = section.fileOffset + within;
    return *offset <= bytes_.size() && bytes_.size() - *offset >= size;
  }
  return false;
}

bool PeImage::cString(uint32_t rva, std::string* text) const {
  uint32_t offset;
  if (!offsetOf(rva, 1, &offset)) return false;
  text->clear();
  while (offset < bytes_.size() && bytes_[offset]) text->push_back(char(bytes_[offset++]));
  // False when the file ends before a terminating zero was found.
  return offset < bytes_.size();
}

bool PeImage::load(const std::string& path, std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return fail(path + ": cannot open", error);
  bytes_.clear();
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes_.insert(bytes_.end(), chunk, chunk + got);
  fclose(file);

  uint32_t ntOffset, signature;
  uint16_t magic, sectionCount, optionalSize, optionalMagic;
  if (!read16(0, &magic) || magic != 0x5A4D || !read32(0x3C, &ntOffset) ||
      !read32(ntOffset, &signature) || signature != 0x00004550)
    return fail(path + ": not a PE file", error);
  // The 4-byte signature and the 20-byte file header come first: with ntOffset 0x80, the file
  // header is at 0x84 and the optional header at 0x98.
  const uint32_t fileHeader = ntOffset + 4;
  const uint32_t optional = fileHeader + 20;
  if (!read16(fileHeader + 2, &sectionCount) || !read16(fileHeader + 16, &optionalSize) ||
      !read16(optional, &optionalMagic) || optionalMagic != 0x10B)
    return fail(path + ": not a 32-bit PE file", error);
  // PE32 optional header: the data directories start 96 bytes in; 0 exports, 2 resources.
  const uint32_t directories = optional + 96;
  if (!read32(directories, &exportRva_) || !read32(directories + 4, &exportSize_) ||
      !read32(directories + 16, &resourceRva_) || !read32(directories + 20, &resourceSize_))
    return fail(path + ": its data directories are cut short", error);
  sections_.clear();
  // The optional header's size comes from the file header, since the section table begins wherever
  // that header ends.
  const uint32_t table = optional + optionalSize;
  for (uint32_t i = 0; i < sectionCount; i++) {
    const uint32_t header = table + i * 40;
    Section section;
    uint32_t virtualSize;
    if (!read32(header + 8, &virtualSize) || !read32(header + 12, &section.address) ||
        !read32(header + 16, &section.fileSize) || !read32(header + 20, &section.fileOffset))
      return fail(path + ": its section table is cut short", error);
    section.size = virtualSize;
    // Data on disk is padded to the file alignment, and the padding is not part of the section:
    // 0x123 bytes stored as 0x200 count as 0x123. A virtual size of 0 leaves the file size as it
    // is.
    if (section.fileSize > virtualSize && virtualSize) section.fileSize = virtualSize;
    sections_.push_back(section);
  }
  return true;
}

bool PeImage::readExports(std::string* moduleName, std::vector<PeExport>* exports,
                          std::string* error) const {
  uint32_t directory;
  if (exportRva_ == 0 || !offsetOf(exportRva_, 40, &directory))
    return fail("there is no export directory", error);
  // offsetOf has checked all 40 bytes of the directory.
  uint32_t nameRva = 0, base = 0, functionCount = 0, nameCount = 0, functions = 0, names = 0,
           ordinals = 0;
  read32(directory + 12, &nameRva);
  read32(directory + 16, &base);
  read32(directory + 20, &functionCount);
  read32(directory + 24, &nameCount);
  read32(directory + 28, &functions);
  read32(directory + 32, &names);
  read32(directory + 36, &ordinals);
  if (!cString(nameRva, moduleName)) return fail("the module name lies outside the file", error);
  exports->clear();
  uint32_t functionTable, nameTable = 0, ordinalTable = 0;
  // The cap on the function count also keeps the table sizes from overflowing 32 bits: at most
  // 0x10000 * 4 bytes. Without names, the two name tables are not looked up.
  if (functionCount > 0x10000 || nameCount > functionCount ||
      !offsetOf(functions, functionCount * 4, &functionTable) ||
      (nameCount && (!offsetOf(names, nameCount * 4, &nameTable) ||
                     !offsetOf(ordinals, nameCount * 2, &ordinalTable))))
    return fail("the export tables lie outside the file", error);
  for (uint32_t i = 0; i < functionCount; i++) {
    PeExport entry{{}, base + i, 0};
    read32(functionTable + i * 4, &entry.address);
    // The ordinal table pairs each name with a function index that does not include the base,
    // hence the comparison with i: with base 5, index 2 is ordinal 7. A function with several
    // names keeps the last one, and one with none keeps an empty name.
    for (uint32_t n = 0; n < nameCount; n++) {
      uint16_t index = 0;
      uint32_t exportName = 0;
      read16(ordinalTable + n * 2, &index);
      read32(nameTable + n * 4, &exportName);
      if (index == i && !cString(exportName, &entry.name))
        return fail("an export name lies outside the file", error);
    }
    exports->push_back(entry);
  }
  return true;
}

bool PeImage::resourceName(uint32_t base, uint32_t nameField, std::string* text) const {
  // A length-counted UTF-16 string; our names are plain ASCII.
  uint16_t length;
  // The high bit only marks the field as a name; the rest is an offset from the start of the
  // resource section's root directory.
  const uint32_t at = base + (nameField & 0x7FFFFFFF);
  if (!read16(at, &length)) return false;
  text->clear();
  for (uint16_t i = 0; i < length; i++) {
    uint16_t unit;
    if (!read16(at + 2 + 2 * i, &unit)) return false;
    text->push_back(unit < 0x80 ? char(unit) : '?');
  }
  return true;
}

bool PeImage::walkResources(uint32_t base, uint32_t directory, int level, PeResource& path,
                            std::vector<PeResource>* resources, std::string* error) const {
  uint16_t named, numbered;
  // The tree has three levels: type, name and language. Refusing a fourth also ends the recursion
  // if a directory points back to itself.
  if (level > 2 || !read16(directory + 12, &named) || !read16(directory + 14, &numbered))
    return fail("the resource tree is malformed", error);
  for (uint32_t i = 0; i < uint32_t(named) + numbered; i++) {
    const uint32_t entry = directory + 16 + i * 8;
    uint32_t nameField, target;
    if (!read32(entry, &nameField) || !read32(entry + 4, &target))
      return fail("the resource tree is cut short", error);
    std::string name;
    if ((nameField & 0x80000000) && !resourceName(base, nameField, &name))
      return fail("a resource name lies outside the file", error);
    const uint32_t number = (nameField & 0x80000000) ? 0 : nameField;
    // One path is shared by the whole walk. Each level overwrites its own fields before going
    // deeper, so a leaf is stored with the values of all its ancestors.
    if (level == 0) {
      path.typeName = name;
      path.typeId = number;
    } else if (level == 1) {
      path.name = name;
      path.id = number;
    } else {
      path.language = number;
    }
    if (target & 0x80000000) {
      if (!walkResources(base, base + (target & 0x7FFFFFFF), level + 1, path, resources, error))
        return false;
      continue;
    }
    uint32_t dataRva, dataSize, dataOffset;
    // Unlike the offsets inside the tree, the data's address is an RVA of the image, so it goes
    // through offsetOf.
    if (level != 2 || !read32(base + target, &dataRva) || !read32(base + target + 4, &dataSize) ||
        !offsetOf(dataRva, dataSize, &dataOffset))
      return fail("a resource's data lies outside the file", error);
    path.data.assign(bytes_.begin() + dataOffset, bytes_.begin() + dataOffset + dataSize);
    resources->push_back(path);
  }
  return true;
}

bool PeImage::readResources(std::vector<PeResource>* resources, std::string* error) const {
  uint32_t base;
  resources->clear();
  if (resourceRva_ == 0 || !offsetOf(resourceRva_, 16, &base))
    return fail("there is no resource directory", error);
  PeResource path{};
  return walkResources(base, base, 0, path, resources, error);
}
