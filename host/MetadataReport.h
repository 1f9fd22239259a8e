// The host's side of a document's metadata: what the user strips on the
// command line (--strip exif,xmp,iptc,icc,comment or all), and what is said on
// open and on save about the blocks and the original file's settings.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/Document.h"

// Kinds to strip, one bit each.
enum StripKind : uint8_t {
  stripExif = 1,
  stripXmp = 2,
  stripIptc = 4,
  stripIcc = 8,
  stripComment = 16,
  stripAll = 31,
  // The GPS directory alone out of EXIF; stripExif, when also chosen, takes all of EXIF.
  stripGps = 32,
};

// "exif,xmp" (any of exif, gps, xmp, iptc, icc, comment, in any order) or
// "all"; false for anything else, an empty list included.
bool parseStripList(const std::string& text, uint8_t* kinds);

// The record without the kinds of `kinds`, and without the entries that only
// say what the module dropped when it read the file (said on open). With
// stripGps the EXIF block loses its GPS directory (host/ExifEdit.h); one
// whose structure cannot be followed goes whole. With stripExif alone (not
// all) an orientation other than 1 stays, in a minimal EXIF block of its own,
// so that the picture still shows upright. `notes`, when given, gets a line
// for each of these changes, and for an orientation that `all` drops.
std::vector<uint8_t> strippedMetadata(const std::vector<uint8_t>& record, uint8_t kinds,
                                      std::vector<std::string>* notes = nullptr);

// "EXIF 12,345 B, XMP 3,210 B, ICC 560 B" for the kinds of the record that
// are not in `kinds`; "none" when there are none.
std::string metadataSizesText(const std::vector<uint8_t>& record, uint8_t kinds = 0);

// The quality of the JPEG file the document was opened from, as the module
// estimated it from its tables; 0 when the document was not opened from one.
int originalQuality(const Document& document);
// Whether that file's tables were the smaller file's.
bool originalSmallerFile(const Document& document);
struct AcceptedSettings;
// --quality same without a sampling given: the original file's own (4:4:4,
// 4:2:2 or else 4:2:0) into `settings`; nothing for a document without one.
void takeOriginalSampling(const Document& document, AcceptedSettings* settings);

// After an open through the module: the blocks the document carries, a
// warning for each one that was dropped, and the original file's settings.
void printOpenedMetadata(const Document& document);

// After a netpbm file was written from a document: what it could not carry.
void printMetadataLeftBehind(const Document& document, const std::string& output);

// After a save: what the file carries, a plain warning when the document had a
// colour profile (before any --strip) that the file leaves out, and a note
// when the quality is above the original's.
void printSavedMetadata(const Document& document, bool hadProfile);

bool hasColourProfile(const std::vector<uint8_t>& record);

// "300 dpi", "299.72 dpi", "300 x 150 dpi", or "none" when none is known.
std::string printResolutionText(const Document& document);
// --dpi: the resolution across and down.
void setPrintResolution(Document* document, uint16_t dpi);

struct ProgramOptions;
struct AcceptedSettings;

// Before a save or a find: the document's metadata without the --strip kinds,
// and for --quality same the original's quality in `settings`. False (and
// said why) when --quality same finds no original. `hadProfile` tells
// whether the document carried a colour profile before the strip.
bool prepareSave(Document* document, const ProgramOptions& options, AcceptedSettings* settings,
                 bool* hadProfile);
