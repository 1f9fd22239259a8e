/*
 * Changes a document's pixels ahead of a save, and reads the option texts that ask for it.
 * preparePixels flattens first and shrinks second, so that the resize sees an opaque picture. Each
 * step adds a line to the notes, and a failure gives its reason in the error text. The EXIF block
 * takes part twice: its orientation decides how the box lies on the stored pixels, and its stated
 * size is corrected after a resize.
 */
#include "host/SavePixels.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "api/MetadataRecord.h"
#include "host/ExifEdit.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hexColour(const uint8_t rgb[3]) {
  char text[8];
  snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

// The document's colour over its background, by its alpha channel (the first
// extra channel), the way viewers and ImageMagick's -flatten composite: on
// the stored (gamma-encoded) values. The extra channels go: the module then
// sees an opaque document.
bool flatten(Document* document, const uint8_t background[3], std::string* error) {
  // Needs at least one extra channel, which preparePixels makes sure of: from[colours] is the
  // alpha sample.
  const int colours = colorChannelsOf(document->mode());
  Document flat;
  if (!flat.create(document->width(), document->height(), document->mode(), colours, error))
    return false;
  // Three entries are enough, because preparePixels keeps documents with four colour channels away
  // from here.
  uint8_t under[3];
  // A gray document gets the background's luma. The weights add up to 1000 and the 500 rounds to
  // nearest, so pure red (255, 0, 0) becomes 76 and white stays 255.
  if (colours == 1)
    under[0] =
        uint8_t((299 * background[0] + 587 * background[1] + 114 * background[2] + 500) / 1000);
  else
    memcpy(under, background, 3);
  const size_t pixels = size_t(document->width()) * size_t(document->height());
  const int channels = document->channels();
  const uint8_t* from = document->samples();
  uint8_t* to = flat.samples();
  for (size_t i = 0; i < pixels; i++, from += channels, to += colours) {
    const unsigned alpha = from[colours];
    // Alpha 255 gives the sample itself and alpha 0 the background, both exactly; the 127 rounds
    // to nearest. A sample of 200 over 255 at alpha 128 gives (25600 + 32385 + 127) / 255 = 227.
    for (int c = 0; c < colours; c++)
      to[c] = uint8_t((from[c] * alpha + under[c] * (255 - alpha) + 127) / 255);
  }
  // Moved over before the assignment below replaces the document, which would otherwise lose them.
  flat.revertInfo = std::move(document->revertInfo);
  flat.metadata = std::move(document->metadata);
  flat.path = std::move(document->path);
  *document = std::move(flat);
  return true;
}

// The orientation of the document's EXIF block, 0 when it has none.
int documentOrientation(const Document& document) {
  MetadataReader reader(document.metadata.data(), document.metadata.size());
  MetadataEntry entry;
  while (reader.next(&entry))
    if (entry.kind == MetadataExif) return orientationInExif(entry.payload, entry.length);
  return 0;
}

// The EXIF block's stated pixel size made the document's, in the record's
// own bytes (the block keeps its length).
void stateNewSize(Document* document) {
  MetadataReader reader(document->metadata.data(), document->metadata.size());
  MetadataEntry entry;
  while (reader.next(&entry))
    if (entry.kind == MetadataExif) {
      // The payload's offset within the metadata gives a writable pointer to the same bytes.
      uint8_t* payload = document->metadata.data() + (entry.payload - document->metadata.data());
      setExifPixelSize(payload, entry.length, uint32_t(document->width()),
                       uint32_t(document->height()));
    }
}

double secondsNow() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return double(count.QuadPart) / double(frequency.QuadPart);
}

std::string sizeText(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

bool shrink(Document* document, ResizeBox box, std::vector<std::string>* notes,
            std::string* error) {
  // Orientations 5 to 8 turn the stored pixels a quarter for display.
  const bool turned = documentOrientation(*document) >= 5;
  // The box is a copy, so the caller's choices keep their sides. A box of 1000 x 500 for a turned
  // picture limits the stored pixels to 500 x 1000.
  if (turned) std::swap(box.width, box.height);
  int32_t width = 0, height = 0;
  shrunkSize(document->width(), document->height(), box, &width, &height);
  const std::string before = sizeText(document->width(), document->height());
  if (width == document->width() && height == document->height()) {
    notes->push_back(before + " fits the size asked for: not resized (never enlarged)");
    return true;
  }
  const double start = secondsNow();
  if (!resizeDocument(document, width, height, error)) return false;
  // Only after the resize, since it reads the new size from the document.
  stateNewSize(document);
  char seconds[32];
  snprintf(seconds, sizeof seconds, "%.2f s", secondsNow() - start);
  notes->push_back("resized from " + before + " to " + sizeText(width, height) +
                   " (Lanczos-3 in linear light, " + seconds + ")" +
                   (turned ? "; the size asked for is the picture as its EXIF orientation "
                             "turns it"
                           : ""));
  return true;
}

}  // namespace

bool parseBox(const std::string& text, ResizeBox* box) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
  const std::string sides[2] = {text.substr(0, x), text.substr(x + 1)};
  int32_t values[2];
  for (int i = 0; i < 2; i++) {
    // strtol would accept a sign or leading blanks, so anything but digits is refused first; this
    // also catches a second "x", as in "1x2x3".
    if (sides[i].find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = strtol(sides[i].c_str(), nullptr, 10);
    if (sides[i].size() > 5 || value < 1 || value > maxDocumentSide) return false;
    values[i] = int32_t(value);
  }
  // Reached only when both sides are good, so a refused text leaves the box as it was. It narrows
  // what an earlier option set: 2560x1440 on a box of 2000 x 2000 leaves 2000 x 1440.
  narrowBox(box, values[0], values[1]);
  return true;
}

// A side of 0 in the box has no limit yet and takes the first one given; after that the smaller
// wins, in whatever order the calls come.
void narrowBox(ResizeBox* box, int32_t width, int32_t height) {
  if (width > 0 && (box->width == 0 || width < box->width)) box->width = width;
  if (height > 0 && (box->height == 0 || height < box->height)) box->height = height;
}

bool parseColour(const std::string& text, uint8_t rgb[3]) {
  static const struct {
    const char* name;
    uint8_t rgb[3];
  } names[] = {
      {"white", {255, 255, 255}}, {"black", {0, 0, 0}}, {"gray", {128, 128, 128}},
      {"grey", {128, 128, 128}},  {"red", {255, 0, 0}}, {"green", {0, 128, 0}},
      {"blue", {0, 0, 255}},
  };
  for (const auto& known : names)
    if (text == known.name) {
      memcpy(rgb, known.rgb, 3);
      return true;
    }
  if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 4)) return false;
  const size_t digits = text.size() == 7 ? 2 : 1;
  for (size_t c = 0; c < 3; c++) {
    int value = 0;
    for (size_t d = 0; d < digits; d++) {
      const int digit = hexDigit(text[1 + c * digits + d]);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    // A single digit stands for itself doubled, and d * 16 + d is d * 17: "#f80" gives 255, 136,
    // 0.
    rgb[c] = uint8_t(digits == 1 ? value * 17 : value);
  }
  return true;
}

bool preparePixels(Document* document, const PixelChoices& choices, std::vector<std::string>* notes,
                   std::string* error) {
  // An extra channel beside four colour channels is not treated as transparency.
  const bool alpha = document->extraChannels() > 0 && colorChannelsOf(document->mode()) != 4;
  // Missing samples matter only when a choice would change them; otherwise the document passes as
  // it is.
  if ((choices.flatten || choices.box.limits()) && !document->samples()) {
    *error = "the pixels are not at hand to be changed";
    return false;
  }
  if (alpha && choices.flatten) {
    if (!flatten(document, choices.background, error)) return false;
    notes->push_back("flattened onto " + hexColour(choices.background) +
                     ": a JPEG file keeps no transparency");
  } else if (choices.flatten) {
    notes->push_back("the document has no alpha channel: --background has nothing to flatten");
  } else if (alpha) {
    notes->push_back(
        "warning: the alpha channel is not stored in a JPEG file: transparent pixels are saved "
        "with whatever colour lies under them (--background COLOR flattens onto a colour)");
  }
  return !choices.box.limits() || shrink(document, choices.box, notes, error);
}
