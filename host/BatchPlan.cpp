#include "host/BatchPlan.h"

#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <functional>

#include "api/Owners.h"
#include "host/Netpbm.h"
#include "host/TextEncoding.h"

namespace {

// Beside its files' blocks, each worker has a copy of the module, its
// threads' stacks and the heaps' small blocks; the process keeps some room
// for itself.
constexpr uint64_t bytesPerWorker = 32ull << 20;
constexpr uint64_t bytesForTheProcess = 128ull << 20;

constexpr size_t regionGranularity = 64 * 1024;
constexpr size_t smallestRegion = size_t(1) << 20;
constexpr size_t mostRegions = 64;

// The largest reservation the address space grants now, to the nearest
// 64 KB.
size_t largestReservation() {
  size_t low = 0, high = size_t(0xFFFF0000u);
  while (high - low > regionGranularity) {
    const size_t middle = low + (high - low) / 2;
    void* region = VirtualAlloc(nullptr, middle, MEM_RESERVE, PAGE_NOACCESS);
    if (region) {
      VirtualFree(region, 0, MEM_RELEASE);
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

int readByte(FILE* file) { return fgetc(file); }

bool readWord(FILE* file, unsigned* value) {
  const int high = readByte(file), low = readByte(file);
  if (high == EOF || low == EOF) return false;
  *value = unsigned(high) << 8 | unsigned(low);
  return true;
}

// The frame header's size: markers are walked by their lengths up to the
// first start of frame (SOF0 to SOF15 but DHT, JPG and DAC).
uint64_t jpegImageBytes(FILE* file) {
  if (readByte(file) != 0xFF || readByte(file) != 0xD8) return 0;
  for (;;) {
    int c = readByte(file);
    if (c != 0xFF) return 0;
    do c = readByte(file);
    while (c == 0xFF);
    if (c == EOF || c == 0xD9 || c == 0xDA) return 0;
    unsigned length = 0;
    if (!readWord(file, &length) || length < 2) return 0;
    const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
    if (frame) {
      unsigned height = 0, width = 0;
      if (readByte(file) == EOF || !readWord(file, &height) || !readWord(file, &width)) return 0;
      const int components = readByte(file);
      if (components == EOF) return 0;
      return uint64_t(width) * height * unsigned(components);
    }
    if (fseek(file, long(length) - 2, SEEK_CUR) != 0) return 0;
  }
}

}  // namespace

std::vector<uint64_t> fileBlocks(uint64_t imageBytes, bool find, const AcceptedSettings& settings) {
  // Optimised or progressive codes keep the whole image's coefficients, two
  // bytes a sample: as large as the image with colour at half resolution
  // both ways, twice as large at full resolution.
  const bool keepsCoefficients = settings.optimizeHuffman || settings.progressive || find;
  const uint64_t coefficients =
      keepsCoefficients ? (settings.betterImage ? 2 * imageBytes : imageBytes) : 0;
  // The document; while a JPEG is opened the module's decoded image beside
  // it, later the coefficients of the save. One more of the image's size
  // comes from measuring, not from counting: planned with the two alone,
  // five saves of 96 megapixels were started at once in the 3.9 GB that
  // Wine leaves free, and two failed for memory; with the third, three are,
  // and four were seen to succeed.
  std::vector<uint64_t> blocks = {imageBytes, std::max(imageBytes, coefficients), imageBytes};
  if (find) {
    // The module's copy of the document for the measures, one trial's
    // coefficients and its kept stream (rarely half the image).
    blocks.push_back(coefficients);
    blocks.push_back(imageBytes / 2);
  }
  std::sort(blocks.begin(), blocks.end(), std::greater<uint64_t>());
  return blocks;
}

uint64_t imageBytesOf(const std::string& path) {
  uint64_t bytes = 0;
  if (netpbmImageBytes(path, &bytes)) return bytes;
  OwnedFile file(_wfopen(widen(path).c_str(), L"rb"));
  return file ? jpegImageBytes(file.get()) : 0;
}

std::vector<uint64_t> freeAddressRegions() {
  // Wine keeps most of a large-address-aware process's upper space reserved
  // for its own allocations, and VirtualQuery shows it as reserved: the free
  // regions are found by reserving the largest that can be had, again and
  // again, and releasing them all.
  std::vector<void*> held;
  std::vector<uint64_t> regions;
  while (held.size() < mostRegions) {
    const size_t size = largestReservation();
    if (size < smallestRegion) break;
    void* region = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (!region) break;
    held.push_back(region);
    regions.push_back(size);
  }
  for (void* region : held) VirtualFree(region, 0, MEM_RELEASE);
  return regions;
}

bool blocksFit(std::vector<uint64_t> blocks, std::vector<uint64_t> regions) {
  std::sort(blocks.begin(), blocks.end(), std::greater<uint64_t>());
  for (uint64_t size : blocks) {
    auto roomiest = std::max_element(regions.begin(), regions.end());
    if (roomiest == regions.end() || *roomiest < size) return false;
    *roomiest -= size;
  }
  return true;
}

uint64_t bytesBesideFiles(unsigned files) {
  return bytesForTheProcess + uint64_t(files) * bytesPerWorker;
}

uint64_t fileShare(uint64_t addressSpace, unsigned files) {
  if (files < 1) files = 1;
  const uint64_t beside = bytesBesideFiles(files);
  return addressSpace > beside + files ? (addressSpace - beside) / files : 1;
}

FilesAtOnce filesAtOnce(const std::vector<std::vector<uint64_t>>& blocksPerFile, unsigned most,
                        const std::vector<uint64_t>& regions) {
  // The largest files may well be worked on at the same time.
  std::vector<const std::vector<uint64_t>*> largestFirst;
  for (const std::vector<uint64_t>& blocks : blocksPerFile) largestFirst.push_back(&blocks);
  auto total = [](const std::vector<uint64_t>* blocks) {
    uint64_t sum = 0;
    for (uint64_t size : *blocks) sum += size;
    return sum;
  };
  std::sort(largestFirst.begin(), largestFirst.end(),
            [&](const std::vector<uint64_t>* a, const std::vector<uint64_t>* b) {
              return total(a) > total(b);
            });
  FilesAtOnce plan;
  if (most < 1) most = 1;
  std::vector<uint64_t> wanted = {bytesForTheProcess};
  for (unsigned count = 1; count <= most && count <= largestFirst.size(); count++) {
    wanted.push_back(bytesPerWorker);
    wanted.insert(wanted.end(), largestFirst[count - 1]->begin(), largestFirst[count - 1]->end());
    if (!blocksFit(wanted, regions)) {
      plan.lowered = true;
      return plan;
    }
    plan.count = count;
  }
  return plan;
}
