// The whole-image coefficient arrays that the compressor needs for optimised
// Huffman codes and progressive scans, kept by the job from one dialog run to
// the next. The library would allocate them at every run's start and free
// them inside jpeg_finish_compress, with no pause between; on a large image
// that free alone outlasts the pause the dialog can afford, and the first
// touch of fresh pages costs a run tens of milliseconds. Kept here, a restart
// finds them ready and a run ends without releasing them.
// Each array's blocks lie in pieces of whole rows, none above 8 MB: the
// library would ask for one block per component (616 MB for the luminance of
// 308 megapixels), and after the options dialog the 32-bit address space has
// no such room left in one piece. Under Wine every thread that has run leaves
// its C library's 1 MB heap wherever it was made, between the dialog's large
// blocks, for the life of the process.
#pragma once

#include <stddef.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

class CoefficientStore {
 public:
  CoefficientStore() = default;
  ~CoefficientStore();
  CoefficientStore(const CoefficientStore&) = delete;
  CoefficientStore& operator=(const CoefficientStore&) = delete;

  // Makes the whole-image arrays of cinfo's next compression come from this
  // store: the memory manager's request_virt_barray and access_virt_barray
  // are replaced and cinfo's client_data points here. Call after
  // jpeg_create_compress; the store must outlive the compression.
  void lendTo(j_compress_ptr cinfo);

  // The next array of the compression lent to, made here rather than at
  // the library's request: for jpeg_write_coefficients, whose arrays the
  // caller supplies. With `bandRows` (and a filler, which must then be set
  // before the first access), only that many rows are held at once, filled
  // again whenever a pass of the library reads rows the band no longer holds:
  // for arrays made from a kept transform, which every pass can re-read. Each
  // access must then ask for at most `bandRows` rows, and a pass must read
  // its rows in order. Throws errNoMemory, or the library's error exit.
  jvirt_barray_ptr provideArray(j_common_ptr cinfo, JDIMENSION blocksPerRow, JDIMENSION rowCount,
                                bool zeroed, JDIMENSION bandRows = 0);

  // Fills the rows of a provided array the first time the library accesses
  // them, so that they are made just before the entropy coder reads them.
  class RowFiller {
   public:
    // Rows [firstRow, endRow) of array `component`, written in `rows`.
    virtual void fillRows(j_common_ptr cinfo, int component, JBLOCKARRAY rows, JDIMENSION firstRow,
                          JDIMENSION endRow) = 0;

   protected:
    ~RowFiller() = default;
  };
  // Until the next lendTo, accesses go through `filler`, which outlives them.
  void fillOnAccess(RowFiller* filler) { filler_ = filler; }

  // The bytes held for the arrays and their row pointers.
  size_t bytes() const;
  // Frees them; not while a compression it was lent to runs.
  void release();

  // Which array a request fills; internal to the memory manager's callbacks.
  struct Piece {
    JBLOCK* blocks = nullptr;
    size_t capacity = 0;  // in blocks
  };
  struct Array {
    JBLOCKROW* rows = nullptr;
    size_t rowCapacity = 0;
    Piece* pieces = nullptr;
    size_t pieceCapacity = 0;
    JDIMENSION rowCount = 0;
    JDIMENSION blocksPerRow = 0;
    JDIMENSION filledRows = 0;  // with a filler: the rows made so far
    // Banded: the rows held, [heldFirst, filledRows), row r in slot r % bandRows.
    JDIMENSION bandRows = 0;
    JDIMENSION heldFirst = 0;
    bool banded() const { return bandRows != 0; }
  };
  // Array i as the last compression left it; i below arrayCount().
  const Array& array(int i) const { return arrays_[i]; }
  int arrayCount() const { return used_; }
  // Fills the array's rows up to `endRow` if a filler is set; a banded array
  // the rows [firstRow, endRow) that its band does not hold.
  void fillUpTo(j_common_ptr cinfo, Array* array, JDIMENSION firstRow, JDIMENSION endRow);

 private:
  Array* nextArray(j_common_ptr cinfo);

  Array arrays_[MAX_COMPONENTS];
  int used_ = 0;
  RowFiller* filler_ = nullptr;
};
