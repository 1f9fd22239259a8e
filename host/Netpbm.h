// Netpbm files for documents: PGM (P5), PPM (P6) and PAM (P7), 8-bit samples
// (maxval 255) only, sides up to 32767.
//
// PAM: TUPLTYPE GRAYSCALE, GRAYSCALE_ALPHA, RGB, RGB_ALPHA, CMYK or CMYK_ALPHA
// names the colour mode; DEPTH beyond the colour channels counts the extra
// channels, the first of which is the alpha channel. Without TUPLTYPE, DEPTH 1
// or 2 is grayscale and DEPTH 3 or more RGB.
#pragma once

#include <stdint.h>

#include <string>

#include "host/Document.h"

// Reads a PGM, PPM or PAM file into a new document. False with a reason that
// names the file when it cannot.
bool readNetpbm(const std::string& path, Document* document, std::string* error);
// Checks a PGM, PPM or PAM file as readNetpbm does, but leaves its samples in
// the file: the document reads the rows that each transfer asks for, from
// the file held open (host/Document.h), so that a save that fetches bands
// never holds the whole image.
bool openNetpbmRows(const std::string& path, Document* document, std::string* error);

// The bytes of pixels a document read from the file holds, from its header
// alone; false when the header is not one readNetpbm takes.
bool netpbmImageBytes(const std::string& path, uint64_t* bytes);

// Writes the document in the format its extension names: .pgm (grayscale
// without extra channels), .ppm (RGB without extra channels) or .pam (any).
// The file is written whole or, on a failure, removed.
bool writeNetpbm(const std::string& path, const Document& document, std::string* error);

// True when the path ends in .pgm, .ppm or .pam (any case).
bool hasNetpbmExtension(const std::string& path);
