#include "host/SavePixels.h"

#include <stdio.h>
#include <string.h>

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
  const int colours = colorChannelsOf(document->mode());
  Document flat;
  if (!flat.create(document->width(), document->height(), document->mode(), colours, error))
    return false;
  uint8_t under[3];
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
    for (int c = 0; c < colours; c++)
      to[c] = uint8_t((from[c] * alpha + under[c] * (255 - alpha) + 127) / 255);
  }
  flat.revertInfo = std::move(document->revertInfo);
  flat.metadata = std::move(document->metadata);
  flat.path = std::move(document->path);
  *document = std::move(flat);
  return true;
}

}  // namespace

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
    rgb[c] = uint8_t(digits == 1 ? value * 17 : value);
  }
  return true;
}

bool preparePixels(Document* document, const PixelChoices& choices, std::vector<std::string>* notes,
                   std::string* error) {
  const bool alpha = document->extraChannels() > 0 && colorChannelsOf(document->mode()) != 4;
  if (alpha && choices.flatten) {
    if (!flatten(document, choices.background, error)) return false;
    notes->push_back("flattened onto " + hexColour(choices.background) +
                     ": a JPEG file keeps no transparency");
  } else if (alpha) {
    notes->push_back(
        "warning: the alpha channel is not stored in a JPEG file: transparent pixels are saved "
        "with whatever colour lies under them (--background COLOR flattens onto a colour)");
  }
  return true;
}
