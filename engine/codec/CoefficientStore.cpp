#include "engine/codec/CoefficientStore.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <jerror.h>

#include "engine/codec/CodecErrors.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"

namespace {

CoefficientStore* storeOf(j_common_ptr cinfo) {
  return static_cast<CoefficientStore*>(cinfo->client_data);
}

// The coefficient arrays (tens of megabytes each on a large image) come
// straight from the system rather than from the process heap: freeing one
// there takes the heap's lock for as long as the system takes to unmap it,
// and every other thread's allocation, the dialog's included, waits for it.
void* allocateBlocks(size_t size) {
  return VirtualAlloc(nullptr, size ? size : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeBlocks(void* blocks) {
  if (blocks) VirtualFree(blocks, 0, MEM_RELEASE);
}

// Replaces the array with one of at least `count` elements unless it has
// that many already; the contents are not kept. Throws errNoMemory.
template <typename Element>
void ensureCapacity(Element*& array, size_t& capacity, size_t count, void* (*allocate)(size_t),
                    void (*release)(void*)) {
  if (capacity >= count) return;
  auto* fresh = static_cast<Element*>(allocate(bufferSize(count, sizeof(Element))));
  if (!fresh) throw errNoMemory;
  release(array);
  array = fresh;
  capacity = count;
}

void* allocateRows(size_t size) { return malloc(size ? size : 1); }

// The library asks for each array once per compression, during
// jpeg_start_compress, and accesses it only later.
jvirt_barray_ptr requestStoredArray(j_common_ptr cinfo, int, boolean preZero,
                                    JDIMENSION blocksPerRow, JDIMENSION rowCount, JDIMENSION) {
  return storeOf(cinfo)->provideArray(cinfo, blocksPerRow, rowCount, preZero != FALSE);
}

// The whole array is in memory: an access is a pointer to its first row.
JBLOCKARRAY accessStoredArray(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION firstRow,
                              JDIMENSION rowCount, boolean) {
  auto* array = reinterpret_cast<CoefficientStore::Array*>(handle);
  if (firstRow > array->rowCount || rowCount > array->rowCount - firstRow) {
    abortCodec(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  }
  storeOf(cinfo)->fillUpTo(cinfo, array, firstRow, firstRow + rowCount);
  return array->rows + firstRow;
}

}  // namespace

CoefficientStore::~CoefficientStore() { release(); }

void CoefficientStore::release() {
  for (Array& array : arrays_) {
    free(array.rows);
    freeBlocks(array.blocks);
    array = Array();
  }
  used_ = 0;
}

void CoefficientStore::lendTo(j_compress_ptr cinfo) {
  used_ = 0;
  filler_ = nullptr;
  cinfo->client_data = this;
  cinfo->mem->request_virt_barray = requestStoredArray;
  cinfo->mem->access_virt_barray = accessStoredArray;
}

jvirt_barray_ptr CoefficientStore::provideArray(j_common_ptr cinfo, JDIMENSION blocksPerRow,
                                                JDIMENSION rowCount, bool zeroed,
                                                JDIMENSION bandRows) {
  Array* array = nextArray(cinfo);
  const JDIMENSION heldRows = bandRows && bandRows < rowCount ? bandRows : rowCount;
  const size_t blocks = bufferSize(heldRows, blocksPerRow);
  // A band keeps no whole array that an earlier compression left: the point
  // of the band is the memory.
  if (heldRows < rowCount && array->blockCapacity > 2 * blocks) {
    freeBlocks(array->blocks);
    array->blocks = nullptr;
    array->blockCapacity = 0;
  }
  ensureCapacity(array->blocks, array->blockCapacity, blocks, allocateBlocks, freeBlocks);
  ensureCapacity(array->rows, array->rowCapacity, rowCount, allocateRows, free);
  for (JDIMENSION row = 0; row < rowCount; row++) {
    array->rows[row] = array->blocks + size_t(row % heldRows) * blocksPerRow;
  }
  array->rowCount = rowCount;
  array->blocksPerRow = blocksPerRow;
  array->filledRows = 0;
  array->bandRows = heldRows < rowCount ? heldRows : 0;
  array->heldFirst = 0;
  if (zeroed) memset(array->blocks, 0, blocks * sizeof(JBLOCK));
  return reinterpret_cast<jvirt_barray_ptr>(array);
}

void CoefficientStore::fillUpTo(j_common_ptr cinfo, Array* array, JDIMENSION firstRow,
                                JDIMENSION endRow) {
  if (!array->banded()) {
    if (!filler_ || endRow <= array->filledRows) return;
    filler_->fillRows(cinfo, int(array - arrays_), array->rows, array->filledRows, endRow);
    array->filledRows = endRow;
    return;
  }
  // A band without its filler would hand the library rows never made.
  if (!filler_ || endRow - firstRow > array->bandRows) abortCodec(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  if (firstRow >= array->heldFirst && endRow <= array->filledRows) return;
  // The pass reads on from the band's end, or starts again (a new pass).
  JDIMENSION from = firstRow;
  if (firstRow >= array->heldFirst && firstRow <= array->filledRows) from = array->filledRows;
  if (from == firstRow) array->heldFirst = firstRow;
  filler_->fillRows(cinfo, int(array - arrays_), array->rows, from, endRow);
  array->filledRows = endRow;
  if (endRow - array->heldFirst > array->bandRows) array->heldFirst = endRow - array->bandRows;
}

CoefficientStore::Array* CoefficientStore::nextArray(j_common_ptr cinfo) {
  if (used_ == MAX_COMPONENTS) abortCodec(cinfo, JERR_COMPONENT_COUNT);
  return &arrays_[used_++];
}

size_t CoefficientStore::bytes() const {
  size_t total = 0;
  for (const Array& array : arrays_) {
    total += array.blockCapacity * sizeof(JBLOCK) + array.rowCapacity * sizeof(JBLOCKROW);
  }
  return total;
}
