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

// The largest piece of an array's blocks: a whole number of rows, at least
// one. Pieces fit where a large image's address space is left in pieces.
constexpr size_t pieceBytes = size_t(8) << 20;

// Replaces the array with one of at least `count` elements unless it has
// that many already; the contents are not kept, and the old one goes first
// so that both are never held at once. Throws errNoMemory, the array then
// empty.
template <typename Element>
void ensureCapacity(Element*& array, size_t& capacity, size_t count, void* (*allocate)(size_t),
                    void (*release)(void*)) {
  if (capacity >= count) return;
  if (capacity >= count) return;
  release(array);
  array = nullptr;
  capacity = 0;
  array = static_cast<Element*>(allocate(bufferSize(count, sizeof(Element))));
  if (!array) throw errNoMemory;
  capacity = count;
}

void* allocateRows(size_t size) { return malloc(size ? size : 1); }

// Makes room for `count` pieces, keeping those held. Throws errNoMemory.
void ensurePieces(CoefficientStore::Array* array, size_t count) {
  if (array->pieceCapacity >= count) return;
  auto* pieces =
      static_cast<CoefficientStore::Piece*>(calloc(count, sizeof(CoefficientStore::Piece)));
  if (!pieces) throw errNoMemory;
  for (size_t i = 0; i < array->pieceCapacity; i++) pieces[i] = array->pieces[i];
  free(array->pieces);
  array->pieces = pieces;
  array->pieceCapacity = count;
}

// Frees the pieces' blocks, keeping the table of them.
void freePieceBlocks(CoefficientStore::Array* array) {
  for (size_t i = 0; i < array->pieceCapacity; i++) {
    freeBlocks(array->pieces[i].blocks);
    array->pieces[i].blocks = nullptr;
    array->pieces[i].capacity = 0;
  }
}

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
    freePieceBlocks(&array);
    free(array.pieces);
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
  const size_t rowBytes = bufferSize(blocksPerRow, sizeof(JBLOCK));
  size_t rowsPerPiece = rowBytes ? pieceBytes / rowBytes : heldRows;
  if (rowsPerPiece == 0) rowsPerPiece = 1;
  if (rowsPerPiece > heldRows) rowsPerPiece = heldRows ? heldRows : 1;
  const size_t pieceCount = (size_t(heldRows) + rowsPerPiece - 1) / rowsPerPiece;
  // A band keeps no whole array that an earlier compression left: the point
  // of the band is the memory.
  if (heldRows < rowCount) {
    size_t heldBlocks = 0;
    for (size_t i = 0; i < array->pieceCapacity; i++) heldBlocks += array->pieces[i].capacity;
    if (heldBlocks > 2 * bufferSize(heldRows, blocksPerRow)) freePieceBlocks(array);
  }
  ensurePieces(array, pieceCount);
  for (size_t i = 0; i < pieceCount; i++) {
    const size_t rows = i + 1 < pieceCount ? rowsPerPiece : heldRows - i * rowsPerPiece;
    CoefficientStore::Piece& piece = array->pieces[i];
    ensureCapacity(piece.blocks, piece.capacity, rows * blocksPerRow, allocateBlocks, freeBlocks);
    if (zeroed) memset(piece.blocks, 0, rows * rowBytes);
  }
  ensureCapacity(array->rows, array->rowCapacity, rowCount, allocateRows, free);
  for (JDIMENSION row = 0; row < rowCount; row++) {
    const size_t held = row % heldRows;
    array->rows[row] =
        array->pieces[held / rowsPerPiece].blocks + (held % rowsPerPiece) * blocksPerRow;
  }
  array->rowCount = rowCount;
  array->blocksPerRow = blocksPerRow;
  array->filledRows = 0;
  array->bandRows = heldRows < rowCount ? heldRows : 0;
  array->heldFirst = 0;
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
    // The table of pieces, a few bytes each, is left out: what is counted is
    // what the library would hold for the same arrays.
    total += array.rowCapacity * sizeof(JBLOCKROW);
    for (size_t i = 0; i < array.pieceCapacity; i++)
      total += array.pieces[i].capacity * sizeof(JBLOCK);
  }
  return total;
}
