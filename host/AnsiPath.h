// The name under which the module can open a file. Kestrel opens the file in
// fileSpec with the C runtime's ANSI fopen, so a name outside the ANSI code
// page must reach it in its short (8.3) form, which is plain ASCII.
#pragma once

#include <string>

enum class AnsiPathOutcome {
  found,       // `ansi` holds the full path, or its short form
  noAnsiForm,  // a valid path, but neither it nor a short form fits the code page
  invalid,     // not a path, or its full form is longer than MAX_PATH
};

// The full path of `path` (UTF-8) in the ANSI code page, else its short form;
// `error` names the file and says what is wrong when it answers otherwise.
AnsiPathOutcome ansiPathFor(const std::string& path, std::string* ansi, std::string* error);
