// The record that keeps a document's accepted settings with the document: the
// host allocates it for us (hostNewHdl, 20 bytes), keeps its handle in
// revertInfo and hands it back on later calls for the same document.
//
// Layout (little-endian, 20 bytes):
//   0  u8    needsDialog    1: not yet confirmed in the options dialog
//   1  u8[3] unused
//   4  i32   quality        0..100
//   8  i32   smoothing      0..100
//   12 u8    progressive
//   13 u8    betterImage
//   14 u8    optimizeHuffman
//   15 u8    fromFile       1: made while reading the document's file
//   16 u8    written        1: a write with this record has completed
//   17 u8    writePending   1 from the start of OptionsStart until a write completes
//   18 u8    smoothRegion   0 Both, 1 Fore, 2 Back
//   19 u8    unused
#pragma once

#include <stddef.h>
#include <stdint.h>

struct StoredOptions {
  uint8_t needsDialog;
  uint8_t unused1[3];
  int32_t quality;
  int32_t smoothing;
  uint8_t progressive;
  uint8_t betterImage;
  uint8_t optimizeHuffman;
  uint8_t fromFile;
  uint8_t written;
  uint8_t writePending;
  uint8_t smoothRegion;
  uint8_t unused2;
};
static_assert(sizeof(StoredOptions) == 20, "the host keeps exactly 20 bytes");
static_assert(offsetof(StoredOptions, quality) == 4 && offsetof(StoredOptions, smoothing) == 8 &&
                  offsetof(StoredOptions, progressive) == 12 &&
                  offsetof(StoredOptions, smoothRegion) == 18,
              "fixed layout");
