// The record that keeps a document's accepted settings with the document: the
// host allocates it for us (hostNewHdl, 20 bytes), keeps its handle in
// revertInfo and hands it back on later calls for the same document.
//
// Layout (little-endian, 20 bytes):
//   0  u8    needsDialog    1: not yet confirmed in the options dialog
//   1  u8    originalQuality   the file's quality, estimated from its tables
//                              (1..100), when the document was read from a
//                              JPEG; 0 otherwise
//   2  u8    originalFlags     of that file: bit 0 progressive, bit 1
//                              full-resolution colour, bit 2 the quality is
//                              exact (standard tables), bit 3 exact with the
//                              smaller file's tables, bit 4 4:2:2 colour
//                              (luma 2 x 1, the others 1 x 1); and of the
//                              accepted settings, written with them: bit 6
//                              sampling422 (set when the document is read
//                              from a 4:2:2 file), bit 7 smallerFile
//                              (cleared when the document is read)
//   3  u8    originalSampling  of that file's first component: h << 4 | v
//   4  i32   quality        0..100
//   8  i32   smoothing      0..100
//   12 u8    progressive
//   13 u8    betterImage
//   14 u8    optimizeHuffman
//   15 u8    fromFile       1: made while reading the document's file
//   16 u8    written        1: a write with this record has completed
//   17 u8    writePending   1 from the start of OptionsStart until a write completes
//   18 u8    smoothRegion   0 Both, 1 Fore, 2 Back
//   19 u8    savedChoices   bit 0 drop EXIF, XMP, IPTC and comments; bit 1
//                           drop the colour profile; bits 2 to 4 the colour
//                           an alpha channel's document is flattened onto
//                           (engine/settings/Backgrounds.h; 0 none); bit 7
//                           settings have been accepted for this document;
//                           bits 5 and 6 not used. ReadStart clears bits 0
//                           and 1: a file read is a document with all its
//                           blocks (and without an alpha channel, which
//                           bits 2 to 4 need)
// Bytes 1 to 3 and 19 at 0 mean: no original known, every block kept,
// nothing flattened, nothing accepted yet, smallerFile and sampling422 off (4:2:0 or, with
// betterImage, 4:4:4); a record that never set them reads so. Readers that
// test only bits 0 to 2 of byte 2 read a record with bits 3, 4, 6 or 7 set as
// they always did. The settings' places are rows of
// engine/settings/SettingsTable, which reads and writes them with the
// setters' clamp.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum OriginalFlag : uint8_t {
  originalProgressive = 1,
  originalFullColour = 2,
  originalExact = 4,
  originalSmallerFile = 8,
  originalHalfWidthColour = 16,
  // Not of the original: the accepted settings' sampling422 (the settings
  // table's place for it).
  storedSampling422 = 64,
};

enum SavedChoice : uint8_t {
  dropDescriptiveMetadata = 1,
  dropColourProfile = 2,
  savedBackgroundShift = 2,
  savedBackgroundBits = 7 << savedBackgroundShift,
  settingsAccepted = 128,
};

struct StoredOptions {
  uint8_t needsDialog;
  uint8_t originalQuality;
  uint8_t originalFlags;
  uint8_t originalSampling;
  int32_t quality;
  int32_t smoothing;
  uint8_t progressive;
  uint8_t betterImage;
  uint8_t optimizeHuffman;
  uint8_t fromFile;
  uint8_t written;
  uint8_t writePending;
  uint8_t smoothRegion;
  uint8_t savedChoices;
};
static_assert(sizeof(StoredOptions) == 20, "the host keeps exactly 20 bytes");
static_assert(offsetof(StoredOptions, quality) == 4 && offsetof(StoredOptions, smoothing) == 8 &&
                  offsetof(StoredOptions, progressive) == 12 &&
                  offsetof(StoredOptions, smoothRegion) == 18 &&
                  offsetof(StoredOptions, originalQuality) == 1 &&
                  offsetof(StoredOptions, savedChoices) == 19,
              "fixed layout");
