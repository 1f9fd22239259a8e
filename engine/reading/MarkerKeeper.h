// Keeps a decode's metadata markers (APP1, APP2, APP13, COM) in the
// decompressor's marker_list, as jpeg_save_markers would, but within one
// budget for the whole file: a file made of nothing but huge markers must not
// take the memory that its image needs. A marker past the budget is kept as
// an empty entry whose original_length says what it held, so that it is
// reported as dropped.
#pragma once

#include <stddef.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// Far above any real file's metadata (a profile of the most chunks a file
// can number is 16.7 MB), far below what a 32-bit host has for the image.
constexpr size_t metadataMarkerBudget = size_t(32) << 20;

class MarkerKeeper {
 public:
  explicit MarkerKeeper(size_t budget = metadataMarkerBudget) : left_(budget) {}
  MarkerKeeper(const MarkerKeeper&) = delete;
  MarkerKeeper& operator=(const MarkerKeeper&) = delete;

  // Before jpeg_read_header; the keeper must outlive the header's reading.
  // The decompressor's client_data points at it from then on.
  void install(j_decompress_ptr codec);

 private:
  static boolean keepMarker(j_decompress_ptr codec);
  jpeg_saved_marker_ptr newEntry(j_decompress_ptr codec, unsigned length);

  size_t left_;
  jpeg_saved_marker_ptr last_ = nullptr;
};
