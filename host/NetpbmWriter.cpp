// Writes a document as PGM, PPM or PAM, chosen by the file's extension.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "api/Owners.h"
#include "host/Netpbm.h"
#include "host/TextEncoding.h"

namespace {

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  for (char& c : extension) c = char(tolower((unsigned char)c));
  return extension;
}

const char* pamTupleType(const Document& document) {
  const bool alpha = document.extraChannels() > 0;
  switch (document.mode()) {
    case plugInModeGrayScale: return alpha ? "GRAYSCALE_ALPHA" : "GRAYSCALE";
    case plugInModeRGBColor: return alpha ? "RGB_ALPHA" : "RGB";
    default: return alpha ? "CMYK_ALPHA" : "CMYK";
  }
}

// The header for the extension, or empty with a reason when the document does
// not fit that format.
std::string headerFor(const std::string& extension, const Document& document, std::string* error) {
  const std::string size =
      std::to_string(document.width()) + " " + std::to_string(document.height());
  const bool plainGray = document.mode() == plugInModeGrayScale && document.channels() == 1;
  const bool plainRgb = document.mode() == plugInModeRGBColor && document.channels() == 3;
  const std::string what =
      modeName(document.mode()) + " with " + std::to_string(document.channels()) + " channels";
  const char* which =
      " (.pgm takes a grayscale document, .ppm an RGB one, both without extra channels; "
      ".pam takes any: grayscale, RGB or CMYK, with or without alpha)";
  if (extension == ".pgm") {
    if (plainGray) return "P5\n" + size + "\n255\n";
    *error = "a PGM file holds one gray channel, not " + what + which;
  } else if (extension == ".ppm") {
    if (plainRgb) return "P6\n" + size + "\n255\n";
    *error = "a PPM file holds three RGB channels, not " + what + which;
  } else if (extension == ".pam") {
    return "P7\nWIDTH " + std::to_string(document.width()) + "\nHEIGHT " +
           std::to_string(document.height()) + "\nDEPTH " + std::to_string(document.channels()) +
           "\nMAXVAL 255\nTUPLTYPE " + pamTupleType(document) + "\nENDHDR\n";
  } else {
    *error = "the file name must end in .pgm, .ppm or .pam";
  }
  return {};
}

// The samples as PAM's CMYK takes them, 0 = no ink: inverted, row by row,
// when the document holds them as Adobe does.
bool writeSamples(const Document& document, FILE* output) {
  if (!document.inkInverted)
    return fwrite(document.samples(), 1, document.byteCount(), output) == document.byteCount();
  const size_t rowBytes = size_t(document.width()) * size_t(document.channels());
  const int inks = colorChannelsOf(document.mode());
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = 0; y < document.height(); y++) {
    const uint8_t* samples = document.pixel(0, y);
    for (size_t i = 0; i < rowBytes; i++)
      row[i] = int(i % size_t(document.channels())) < inks ? uint8_t(255 - samples[i]) : samples[i];
    if (fwrite(row.data(), 1, rowBytes, output) != rowBytes) return false;
  }
  return true;
}

}  // namespace

bool hasNetpbmExtension(const std::string& path) {
  const std::string extension = lowerExtension(path);
  return extension == ".pgm" || extension == ".ppm" || extension == ".pam";
}

bool writeNetpbm(const std::string& path, const Document& document, std::string* error) {
  if (document.empty()) {
    *error = "there is no image to write";
    return false;
  }
  const std::string header = headerFor(lowerExtension(path), document, error);
  if (header.empty()) {
    *error = path + ": " + *error;
    return false;
  }
  const std::wstring widePath = widen(path);
  OwnedFile output(_wfopen(widePath.c_str(), L"wb"));
  if (!output) {
    *error = path + ": cannot create (" + strerror(errno) + ")";
    return false;
  }
  // fclose alone may report success for a flush that failed (a full disk
  // under Wine's C runtime), so the flush is checked on its own.
  bool ok = fwrite(header.data(), 1, header.size(), output.get()) == header.size() &&
            writeSamples(document, output.get()) && fflush(output.get()) == 0;
  int writeErrno = ok ? 0 : errno;
  if (!output.close() && ok) {
    ok = false;
    writeErrno = errno;
  }
  if (!ok) {
    // A cut-off raster behind a valid header would pass for an image: remove it.
    DeleteFileW(widePath.c_str());
    *error = path + ": cannot write (" + strerror(writeErrno) + ")";
  }
  return ok;
}
