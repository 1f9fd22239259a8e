// What the host says to the person at the terminal: printf-style text, UTF-8
// inside, written so that every name reads right. A console gets the text as
// UTF-16 (WriteConsoleW; under Wine the console is the Unix terminal, which
// shows it in its own encoding); a pipe or a file gets the UTF-8 bytes.
// Nothing is buffered, so the lines of stdout and stderr keep their order.
#pragma once

#include <string>
#include <vector>

void printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Remarks on a save: a line that begins with "warning:" goes to stderr after
// `program` and a colon, any other to stdout, indented by two spaces.
void printNotes(const std::vector<std::string>& lines, const std::string& program);

// A line of progress for a person at a terminal: shown on stderr when it is a
// console, on the last line, replaced by the next one and by any line printed
// meanwhile (which it then follows); nothing when stderr is a pipe or a file.
bool progressShown();
void showProgress(const std::string& line);
void clearProgress();
