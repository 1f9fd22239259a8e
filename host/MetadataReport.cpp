/*
 * Filters a document's metadata record and puts what it holds into words for the console. Both
 * jobs walk the record entry by entry with MetadataReader and sort entries by strip bit, so the
 * kindNames table and stripBitOf decide what is counted, printed and removed. On open,
 * printOpenedMetadata reports sizes, drops and the original file's settings. Before a save,
 * prepareSave replaces the document's metadata with the stripped record; after it,
 * printSavedMetadata reports on what is left. Facts about the original file come from the
 * document's revertInfo, so stripping metadata does not lose them.
 */
#include "host/MetadataReport.h"

#include <stdio.h>
#include <string.h>

#include "api/MetadataRecord.h"
#include "host/CommandLine.h"
#include "host/ConsoleText.h"
#include "host/ExifEdit.h"
#include "host/StoredOptionsForgery.h"

namespace {

struct KindName {
  const char* word;  // as --strip spells it
  uint8_t strip;
  const char* label;  // as the sizes are printed
};

// One row for each strip bit that stands for a whole block. parseStripList looks words up here,
// and metadataSizesText prints in this order whatever the order in the record. "gps" has no row
// because it is a part of EXIF and has no size of its own.
const KindName kindNames[] = {
    {"exif", stripExif, "EXIF"},          {"xmp", stripXmp, "XMP"},
    {"iptc", stripIptc, "IPTC"},          {"icc", stripIcc, "ICC"},
    {"comment", stripComment, "comment"},
};

// Returns 0 for entries that are no metadata block, such as the notes on dropped ones. sizesOf
// leaves those out of the sums and strippedMetadata out of its result.
uint8_t stripBitOf(uint8_t kind) {
  switch (kind) {
    case MetadataExif: return stripExif;
    case MetadataXmp:
    case MetadataXmpExtension: return stripXmp;
    case MetadataIptc: return stripIptc;
    case MetadataIcc: return stripIcc;
    case MetadataComment: return stripComment;
    default: return 0;
  }
}

// 12345 as "12,345".
std::string grouped(uint64_t number) {
  std::string digits = std::to_string(number);
  // Commas go in from the right, so the positions still to come do not shift: 1234567 has 7
  // digits, gets a comma at 4 ("1234,567"), then at 1 ("1,234,567"). Three digits or fewer start
  // at 0 or below and get none.
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
  return digits;
}

// The payload bytes of each kind, by strip bit.
struct KindSizes {
  // Slot i belongs to row i of kindNames, so a new row there needs a larger array and a higher
  // loop bound here.
  uint64_t bytes[5] = {};
  uint64_t& of(uint8_t strip) {
    for (int i = 0; i < 5; i++)
      if (kindNames[i].strip == strip) return bytes[i];
    // A bit without a row would land in the EXIF slot; the callers pass bits that have one.
    return bytes[0];
  }
};

// XMP and extended XMP share a strip bit, so their lengths are added into one figure.
KindSizes sizesOf(const std::vector<uint8_t>& record) {
  KindSizes sizes;
  MetadataReader reader(record.data(), record.size());
  MetadataEntry entry;
  while (reader.next(&entry))
    if (stripBitOf(entry.kind)) sizes.of(stripBitOf(entry.kind)) += entry.length;
  return sizes;
}

const char* markerName(uint8_t marker) {
  switch (marker) {
    case 0xE1: return "APP1";
    case 0xE2: return "APP2";
    case 0xED: return "APP13";
    case 0xFE: return "COM";
    default: return "marker";
  }
}

std::string claimedName(uint8_t kind) {
  switch (kind) {
    case MetadataExif: return "the EXIF block";
    case MetadataXmpExtension: return "the extended XMP";
    case MetadataIptc: return "the IPTC block";
    case MetadataIcc: return "the colour profile (ICC)";
    default: return "a block";
  }
}

std::string reasonText(uint8_t reason) {
  switch (reason) {
    case DropMissingChunk: return "a chunk of its sequence is missing";
    case DropRepeatedChunk: return "a chunk of its sequence is repeated";
    case DropOverrun: return "it claims more bytes than it has";
    case DropNoRoom: return "the file holds more metadata than the 32 MB kept of it";
    case DropNotKept: return "a new file has no use for it (multi-picture or FlashPix data)";
    case DropDisagrees: return "its parts disagree about its size";
    case DropOverlap: return "its chunks overlap";
    case DropNoMainXmp: return "the file has no main XMP for it to extend";
    case DropWrongGuid: return "its GUID is not the one the main XMP names";
    default: return "its contents are not recognised";
  }
}

void warnDropped(const DroppedMetadata& dropped) {
  // Marker 0 with this reason stands for the whole record being lost. With a real marker the same
  // reason concerns one block and falls through to the general wording below.
  if (dropped.reason == DropNoRoom && dropped.marker == 0) {
    printError("%s: warning: no memory for the file's %s B of metadata: none of it is kept\n",
               programName().c_str(), grouped(dropped.bytes).c_str());
    return;
  }
  // Here the block itself is kept and just its tail is cut, so this must return before the
  // messages that say "dropped".
  if (dropped.reason == DropTrailingBytes) {
    printError(
        "%s: warning: cut %s B off %s (in %s): they lie past the size its header states; "
        "the rest is kept\n",
        programName().c_str(), grouped(dropped.bytes).c_str(),
        claimedName(dropped.claimedKind).c_str(), markerName(dropped.marker));
    return;
  }
  if (dropped.count > 1) {
    printError(
        "%s: warning: dropped %s, %s times (%s B in all, in %s): %s; the image is not affected\n",
        programName().c_str(), claimedName(dropped.claimedKind).c_str(),
        grouped(dropped.count).c_str(), grouped(dropped.bytes).c_str(), markerName(dropped.marker),
        reasonText(dropped.reason).c_str());
    return;
  }
  printError("%s: warning: dropped %s (%s B in %s): %s; the image is not affected\n",
             programName().c_str(), claimedName(dropped.claimedKind).c_str(),
             grouped(dropped.bytes).c_str(), markerName(dropped.marker),
             reasonText(dropped.reason).c_str());
}

// Like warnings (the same marker, kind and reason) said once, with their
// count, in the order each was first seen: a file of a million empty markers
// gets one line, not a million.
std::vector<DroppedMetadata> droppedOnce(const std::vector<uint8_t>& record) {
  std::vector<DroppedMetadata> once;
  MetadataReader reader(record.data(), record.size());
  MetadataEntry entry;
  DroppedMetadata dropped;
  while (reader.next(&entry)) {
    // Ordinary metadata blocks share the record with these notes and are passed over.
    if (!readDroppedMetadata(entry, &dropped)) continue;
    bool counted = false;
    for (DroppedMetadata& seen : once) {
      if (seen.marker != dropped.marker || seen.claimedKind != dropped.claimedKind ||
          seen.reason != dropped.reason)
        continue;
      // Sums stop at UINT32_MAX instead of wrapping. The test subtracts first because the sum
      // itself could overflow: with 4294967290 seen and 10 more, 10 is above the 5 that remain, so
      // the limit is stored.
      seen.count =
          dropped.count > UINT32_MAX - seen.count ? UINT32_MAX : seen.count + dropped.count;
      seen.bytes =
          dropped.bytes > UINT32_MAX - seen.bytes ? UINT32_MAX : seen.bytes + dropped.bytes;
      counted = true;
      break;
    }
    if (!counted) once.push_back(dropped);
  }
  return once;
}

void printOriginal(const OriginalReading& original, bool gray) {
  if (original.quality == 0) return;
  // The order of the tests matters: gray comes first because a single component has no colour
  // sampling to describe, and plain "subsampled" is what remains when neither flag is set.
  const char* colour = gray                       ? "one gray component"
                       : original.fullColour      ? "full-resolution colour"
                       : original.halfWidthColour ? "colour at half width, 4:2:2"
                                                  : "subsampled colour";
  // smallerFile is tested before exact, so a file with both flags is named after the smaller
  // file's tables.
  const char* tables = original.smallerFile ? "exact: the smaller file's tables at that quality"
                       : original.exact     ? "exact: the standard tables at that quality"
                                        : "estimated: its tables are the nearest to that quality's";
  printOut("  original file: quality %d%s (%s), %sprogressive, sampling %dx%d (%s)\n",
           original.quality, original.smallerFile ? ", smaller file" : "", tables,
           original.progressive ? "" : "not ", original.hSampling, original.vSampling, colour);
}

bool readDocumentRecord(const Document& document, RecordReading* record) {
  return readRecord(document.revertInfo, record);
}

void note(std::vector<std::string>* notes, const std::string& text) {
  if (notes) notes->push_back(text);
}

// The EXIF payload that a save keeps under `kinds`, empty for none.
std::vector<uint8_t> keptExif(const MetadataEntry& entry, uint8_t kinds,
                              std::vector<std::string>* notes) {
  const int orientation = orientationInExif(entry.payload, entry.length);
  // Tested before stripGps, so when both are chosen the whole block goes and no GPS edit is tried.
  if (kinds & stripExif) {
    // An orientation of 1 is already upright, so nothing needs to be carried over.
    if (orientation <= 1) return {};
    const std::string name = orientationName(orientation);
    // The mask leaves the GPS bit out of the comparison, so 31 and 31 + 32 both count as "all".
    if ((kinds & stripAll) == stripAll) {
      note(notes, "warning: the orientation (" + name +
                      ") goes with the EXIF block: viewers will show the picture turned; "
                      "--strip exif keeps it");
      return {};
    }
    note(notes, "EXIF stripped but for its orientation (" + name +
                    "), kept in a minimal EXIF block so that the picture shows upright");
    return orientationOnlyExif(orientation);
  }
  // Starts as a full copy, which exifWithoutGps may replace. An unreadable block is left out
  // through an empty payload, which strippedMetadata takes as "drop this entry"; the switch below
  // adds the notes and does not clear it.
  std::vector<uint8_t> payload(entry.payload, entry.payload + entry.length);
  if (!(kinds & stripGps)) return payload;
  switch (exifWithoutGps(entry.payload, entry.length, &payload)) {
    case GpsEdit::removed: note(notes, "GPS position removed from the EXIF block"); break;
    case GpsEdit::noGps: note(notes, "the EXIF block holds no GPS position"); break;
    case GpsEdit::unreadable:
      note(notes,
           "warning: the EXIF block's structure cannot be followed to its GPS position, so the "
           "whole block is left out");
      break;
  }
  return payload;
}

bool holdsText(const MetadataEntry& entry, const char* text) {
  const size_t length = strlen(text);
  // The sum is compared, not entry.length - length, which would wrap for an entry shorter than the
  // text and read past its end.
  for (size_t i = 0; i + length <= entry.length; i++)
    if (memcmp(entry.payload + i, text, length) == 0) return true;
  return false;
}

// --strip gps edits EXIF only: a position that XMP repeats (as exiftool,
// Lightroom and phones write it, exif:GPSLatitude) is said, not hidden.
void warnOfXmpPosition(const std::vector<uint8_t>& record, uint8_t kinds,
                       std::vector<std::string>* notes) {
  if (!(kinds & stripGps) || (kinds & stripXmp)) return;
  MetadataReader reader(record.data(), record.size());
  MetadataEntry entry;
  while (reader.next(&entry))
    if ((entry.kind == MetadataXmp || entry.kind == MetadataXmpExtension) &&
        (holdsText(entry, "GPSLatitude") || holdsText(entry, "GPSLongitude"))) {
      note(notes,
           "warning: the XMP block holds a GPS position too, which --strip gps leaves; "
           "--strip gps,xmp takes it");
      // One warning is enough, even when the main and the extended XMP both hold a position.
      return;
    }
}

// The payload must not lie inside `record`, since growing the vector can move its bytes.
void appendEntry(std::vector<uint8_t>* record, uint8_t kind, const uint8_t* payload,
                 uint32_t length) {
  // The initializer zeroes the header bytes after the kind; the length then goes in at offset 4,
  // low byte first.
  uint8_t header[metadataEntryHeaderBytes] = {kind};
  putMetadataLe32(header + 4, length);
  record->insert(record->end(), header, header + sizeof header);
  record->insert(record->end(), payload, payload + length);
}

}  // namespace

int originalQuality(const Document& document) {
  RecordReading record;
  return readDocumentRecord(document, &record) ? record.original.quality : 0;
}

bool originalSmallerFile(const Document& document) {
  RecordReading record;
  return readDocumentRecord(document, &record) && record.original.smallerFile;
}

void takeOriginalSampling(const Document& document, AcceptedSettings* settings) {
  RecordReading record;
  if (!readDocumentRecord(document, &record) || record.original.quality == 0) return;
  // Both fields are overwritten. When neither flag is set both become 0, which stands for 4:2:0.
  settings->betterImage = record.original.fullColour ? 1 : 0;
  settings->sampling422 = record.original.halfWidthColour ? 1 : 0;
}

bool parseStripList(const std::string& text, uint8_t* kinds) {
  // "all" takes EXIF whole, GPS with it.
  if (text == "all") {
    *kinds = stripAll;
    return true;
  }
  uint8_t chosen = 0;
  size_t start = 0;
  // `<=` lets an empty last word be seen: for "exif," start reaches 5, the text's size, the word
  // is empty, finds no bit and the list is refused. An empty text fails the same way. "exif,xmp"
  // gives 1 | 2 = 3.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string word =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    uint8_t bit = word == "gps" ? stripGps : 0;
    for (const KindName& name : kindNames)
      if (word == name.word) bit = name.strip;
    // Returns before `kinds` is written, so a refused list leaves the caller's value as it was.
    // "all" inside a longer list ends here too.
    if (bit == 0) return false;
    chosen |= bit;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *kinds = chosen;
  return true;
}

std::vector<uint8_t> strippedMetadata(const std::vector<uint8_t>& record, uint8_t kinds,
                                      std::vector<std::string>* notes) {
  // Reads the record as it came, before anything is filtered out of it.
  warnOfXmpPosition(record, kinds, notes);
  MetadataReader reader(record.data(), record.size());
  // The 12-byte record header is copied first as a placeholder; its size and count fields are set
  // at the end, once the kept entries are known.
  std::vector<uint8_t> kept(record.begin(), record.begin() + (reader.valid() ? 12 : 0));
  uint32_t count = 0;
  MetadataEntry entry;
  while (reader.next(&entry)) {
    if (entry.kind == MetadataExif && (kinds & (stripExif | stripGps))) {
      const std::vector<uint8_t> exif = keptExif(entry, kinds, notes);
      if (exif.empty()) continue;
      appendEntry(&kept, MetadataExif, exif.data(), uint32_t(exif.size()));
      count++;
      continue;
    }
    // Notes on dropped blocks have no strip bit and go here even when `kinds` is 0.
    if (stripBitOf(entry.kind) == 0 || (stripBitOf(entry.kind) & kinds)) continue;
    // The payload points into the record directly behind its entry header, so header and payload
    // are copied as one stretch, unchanged.
    const uint8_t* header = entry.payload - metadataEntryHeaderBytes;
    kept.insert(kept.end(), header, entry.payload + entry.length);
    count++;
  }
  // A record with no entries left becomes an empty vector, not a bare header. The return also
  // comes before the writes below, which need the 12 header bytes to be there.
  if (count == 0) return {};
  // Offset 4 holds the size of the whole record, its header included, and offset 8 the number of
  // entries.
  putMetadataLe32(kept.data() + 4, uint32_t(kept.size()));
  putMetadataLe32(kept.data() + 8, count);
  return kept;
}

std::string metadataSizesText(const std::vector<uint8_t>& record, uint8_t kinds) {
  KindSizes sizes = sizesOf(record);
  std::string text;
  for (const KindName& name : kindNames) {
    const uint64_t bytes = sizes.of(name.strip);
    if (bytes == 0 || (kinds & name.strip)) continue;
    text += (text.empty() ? "" : ", ") + std::string(name.label) + " " + grouped(bytes) + " B";
  }
  return text.empty() ? "none" : text;
}

std::string printResolutionText(const Document& document) {
  if (document.hRes <= 0 || document.vRes <= 0) return "none";
  auto dpi = [](int32_t resolution) {
    char text[32];
    // Resolutions are 16.16 fixed point: 19660800 / 65536 prints as "300.00". Trimming zeros stops
    // at the point, so "300." becomes "300" and the zeros of the whole number stay.
    snprintf(text, sizeof text, "%.2f", resolution / 65536.0);
    std::string trimmed = text;
    while (trimmed.back() == '0') trimmed.pop_back();
    if (trimmed.back() == '.') trimmed.pop_back();
    return trimmed;
  };
  if (document.hRes == document.vRes) return dpi(document.hRes) + " dpi";
  return dpi(document.hRes) + " x " + dpi(document.vRes) + " dpi";
}

void setPrintResolution(Document* document, uint16_t dpi) {
  // The inverse of the division in printResolutionText: 300 is stored as 19660800.
  document->hRes = document->vRes = int32_t(dpi) << 16;
}

void printOpenedMetadata(const Document& document) {
  printOut("  metadata: %s\n", metadataSizesText(document.metadata).c_str());
  printOut("  print resolution: %s\n", printResolutionText(document).c_str());
  // The notes on dropped blocks are entries of the record itself, so this has to run before
  // strippedMetadata removes them.
  for (const DroppedMetadata& dropped : droppedOnce(document.metadata)) warnDropped(dropped);
  RecordReading record;
  if (readDocumentRecord(document, &record))
    printOriginal(record.original, document.mode() == plugInModeGrayScale);
}

void printMetadataLeftBehind(const Document& document, const std::string& output) {
  const std::string sizes = metadataSizesText(document.metadata);
  // Relies on the exact word that metadataSizesText returns for an empty result; the two must
  // change together.
  if (sizes == "none") return;
  printOut(
      "  %s holds the pixels only: the metadata (%s) stays in the JPEG file; save the JPEG "
      "file itself to keep it\n",
      output.c_str(), sizes.c_str());
}

void printSavedMetadata(const Document& document, bool hadProfile) {
  RecordReading record;
  const bool hasRecord = readDocumentRecord(document, &record);
  // The document's metadata still holds the blocks that its record says to leave out, so they are
  // masked here, or the sizes would claim more than the file carries.
  uint8_t leftOut = 0;
  if (hasRecord && record.dropsDescriptiveMetadata)
    leftOut |= stripExif | stripXmp | stripIptc | stripComment;
  if (hasRecord && record.dropsColourProfile) leftOut |= stripIcc;
  printOut("  metadata kept: %s\n", metadataSizesText(document.metadata, leftOut).c_str());
  printOut("  print resolution: %s\n", printResolutionText(document).c_str());
  // `hadProfile` dates from before the strip, so the warning covers a profile removed by --strip
  // as well as one the record leaves out.
  const bool profileWritten = hasColourProfile(document.metadata) && !(leftOut & stripIcc);
  if (hadProfile && !profileWritten)
    printError(
        "%s: warning: the colour profile is left out: the file's colours will look different "
        "(viewers take them for sRGB)\n",
        programName().c_str());
  // An original quality of 0 means unknown, and without this test any quality would count as above
  // it.
  if (hasRecord && !record.needsDialog && record.original.quality != 0 &&
      record.settings.quality > record.original.quality)
    printOut(
        "  note: quality %d is above the original's %d: the file grows without gaining "
        "detail\n",
        int(record.settings.quality), record.original.quality);
}

bool hasColourProfile(const std::vector<uint8_t>& record) {
  return sizesOf(record).of(stripIcc) != 0;
}

// The profile is looked for before the strip, since afterwards a stripped one could not be told
// from one that never existed. The strip and --dpi change the document in place and stay in effect
// even when --quality same then returns false.
bool prepareSave(Document* document, const ProgramOptions& options, AcceptedSettings* settings,
                 bool* hadProfile) {
  *hadProfile = hasColourProfile(document->metadata);
  std::vector<std::string> notes;
  document->metadata = strippedMetadata(document->metadata, options.stripKinds, &notes);
  printNotes(notes, programName());
  // 0 means that no --dpi was given and leaves the document's own resolution alone.
  if (options.dpi) setPrintResolution(document, options.dpi);
  if (!options.qualitySame) return true;
  const int quality = originalQuality(*document);
  if (quality == 0) {
    printError(
        "%s: --quality same needs a JPEG file opened through the module: %s has no "
        "original quality\n",
        programName().c_str(), document->path.c_str());
    return false;
  }
  settings->quality = quality;
  // The quality's meaning comes with it: the original's tables were the
  // smaller file's, or the standard ones.
  settings->smallerFile = originalSmallerFile(*document) ? 1 : 0;
  // takeOriginalSampling overwrites both sampling fields, so it is called only when the user chose
  // no sampling, either directly or through betterImage.
  const bool samplingGiven = options.sampling != 0 || options.accepted.betterImage;
  if (!samplingGiven) takeOriginalSampling(*document, settings);
  printOut("  quality same as the original: %d%s%s%s\n", quality,
           settings->smallerFile ? ", smaller file" : "", samplingGiven ? "" : ", sampling ",
           samplingGiven ? "" : samplingName(*settings));
  return true;
}
