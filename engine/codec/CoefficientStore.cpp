#include "engine/codec/CoefficientStore.h"

#include <stdlib.h>
#include <string.h>

#include <jerror.h>

#include "engine/codec/CodecErrors.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"

namespace {

CoefficientStore* storeOf(j_common_ptr cinfo) {
  return static_cast<CoefficientStore*>(cinfo->client_data);
}

// The largest piece of an array's blocks: a whole number of rows, at least one.
constexpr size_t pieceBytes = size_t(8) << 20;

// Replaces the block with one of at least `count` elements unless it has that
// many already; the contents are not kept, and the old block goes first so
// that both are never held at once. Throws errNoMemory, the block then empty.
template <typename Element>
void ensureCapacity(Element*& block, size_t& capacity, size_t count) {
  if (capacity >= count) return;
  const size_t size = bufferSize(count, sizeof(Element));
  free(block);
  block = nullptr;
  capacity = 0;
  block = static_cast<Element*>(malloc(size ? size : 1));
  if (!block) throw errNoMemory;
  capacity = count;
}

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
  storeOf(cinfo)->fillUpTo(cinfo, array, firstRow + rowCount);
  return array->rows + firstRow;
}

}  // namespace

CoefficientStore::~CoefficientStore() { release(); }

void CoefficientStore::release() {
  for (Array& array : arrays_) {
    free(array.rows);
    for (size_t i = 0; i < array.pieceCapacity; i++) free(array.pieces[i].blocks);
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
                                                JDIMENSION rowCount, bool zeroed) {
  Array* array = nextArray(cinfo);
  const size_t rowBytes = bufferSize(blocksPerRow, sizeof(JBLOCK));
  size_t rowsPerPiece = rowBytes ? pieceBytes / rowBytes : rowCount;
  if (rowsPerPiece == 0) rowsPerPiece = 1;
  if (rowsPerPiece > rowCount) rowsPerPiece = rowCount ? rowCount : 1;
  const size_t pieceCount = (size_t(rowCount) + rowsPerPiece - 1) / rowsPerPiece;
  ensurePieces(array, pieceCount);
  for (size_t i = 0; i < pieceCount; i++) {
    const size_t rows = i + 1 < pieceCount ? rowsPerPiece : rowCount - i * rowsPerPiece;
    Piece& piece = array->pieces[i];
    ensureCapacity(piece.blocks, piece.capacity, rows * blocksPerRow);
    if (zeroed) memset(piece.blocks, 0, rows * rowBytes);
  }
  ensureCapacity(array->rows, array->rowCapacity, rowCount);
  for (JDIMENSION row = 0; row < rowCount; row++) {
    array->rows[row] =
        array->pieces[row / rowsPerPiece].blocks + size_t(row % rowsPerPiece) * blocksPerRow;
  }
  array->rowCount = rowCount;
  array->blocksPerRow = blocksPerRow;
  array->filledRows = 0;
  return reinterpret_cast<jvirt_barray_ptr>(array);
}

void CoefficientStore::fillUpTo(j_common_ptr cinfo, Array* array, JDIMENSION endRow) {
  if (!filler_ || endRow <= array->filledRows) return;
  filler_->fillRows(cinfo, int(array - arrays_), array->rows, array->filledRows, endRow);
  array->filledRows = endRow;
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
