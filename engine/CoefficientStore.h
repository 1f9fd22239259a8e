// The whole-image coefficient arrays that the compressor needs for optimised
// Huffman codes and progressive scans, kept by the job from one dialog run to
// the next. The library would allocate them at every run's start and free
// them inside jpeg_finish_compress, with no pause between; on a large image
// that free alone outlasts the pause the dialog can afford, and the first
// touch of fresh pages costs a run tens of milliseconds. Kept here, a restart
// finds them ready and a run ends without releasing them.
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

  // The bytes held for the arrays and their row pointers.
  size_t bytes() const;

  // Which array a request fills; internal to the memory manager's callbacks.
  struct Array {
    JBLOCKROW* rows = nullptr;
    JBLOCK* blocks = nullptr;
    size_t rowCapacity = 0;
    size_t blockCapacity = 0;
    JDIMENSION rowCount = 0;
  };
  Array* nextArray(j_common_ptr cinfo);

 private:
  Array arrays_[MAX_COMPONENTS];
  int used_ = 0;
};
