#include "host/ConsoleText.h"

#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

#include <string>

#include "host/TextEncoding.h"

namespace {

std::string formatted(const char* format, va_list arguments) {
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length <= 0) return {};
  std::string text(size_t(length) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, arguments);
  text.resize(size_t(length));
  return text;
}

void writeText(DWORD stream, const std::string& text) {
  HANDLE handle = GetStdHandle(stream);
  if (handle == INVALID_HANDLE_VALUE || !handle || text.empty()) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = widen(text);
    WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
  } else {
    WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr);
  }
}

}  // namespace

void printOut(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeText(STD_OUTPUT_HANDLE, formatted(format, arguments));
  va_end(arguments);
}

void printError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeText(STD_ERROR_HANDLE, formatted(format, arguments));
  va_end(arguments);
}

void printNotes(const std::vector<std::string>& lines, const std::string& program) {
  for (const std::string& line : lines)
    if (line.compare(0, 8, "warning:") == 0)
      printError("%s: %s\n", program.c_str(), line.c_str());
    else
      printOut("  %s\n", line.c_str());
}
