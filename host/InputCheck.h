// The host's look at an input file before any module or reader is given it:
// is it there, is it a file, and is it a kind the host opens at all, told by
// its first bytes rather than by its name.
#pragma once

#include <string>

enum class InputKind {
  jpeg,     // opened through the module
  netpbm,   // PGM, PPM or PAM, read by the host
  refused,  // missing, a folder, empty, or another kind: `error` says which
};

// What the file is; for `refused`, one line in `error` that names the file.
InputKind checkInputFile(const std::string& path, std::string* error);
