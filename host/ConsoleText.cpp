#include "host/ConsoleText.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "host/TextEncoding.h"

namespace {

std::string formatted(const char* format, va_list arguments) {
  va_list measuring;
  // Measuring uses up an argument list, so it works on a copy and leaves the original for the real
  // formatting.
  va_copy(measuring, arguments);
  const int length = vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length <= 0) return {};
  // One more for the terminator that vsnprintf writes, cut off again below.
  std::string text(size_t(length) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, arguments);
  text.resize(size_t(length));
  return text;
}

// The names the launcher turned from Unix paths into Windows ones
// (KESTREL_GIVEN_NAMES, one a line), each with its Windows form, longest
// first, so that the host says the names as the user gave them.
struct GivenName {
  std::string windows;
  std::string given;
};

std::vector<GivenName> readGivenNames() {
  std::vector<GivenName> names;
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(L"KESTREL_GIVEN_NAMES", buffer, 32768);
  if (length == 0 || length >= 32768) return names;
  const std::string all = utf8Of(std::wstring(buffer, length));
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    const std::string given = all.substr(start, end - start);
    start = end + 1;
    if (given.empty() || given[0] != '/') continue;
    std::string windows = "Z:" + given;
    for (char& c : windows)
      if (c == '/') c = '\\';
    names.push_back({windows, given});
  }
  std::sort(names.begin(), names.end(), [](const GivenName& a, const GivenName& b) {
    return a.windows.size() > b.windows.size();
  });
  return names;
}

// Each given name back in its Unix form; the backslashes of a name made from
// it (a file in a given folder) become slashes up to the next blank.
std::string asGiven(const std::string& text) {
  static const std::vector<GivenName> names = readGivenNames();
  if (names.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const GivenName* found = nullptr;
    for (const GivenName& name : names)
      if (text.compare(i, name.windows.size(), name.windows) == 0) {
        found = &name;
        break;
      }
    if (!found) {
      out += text[i++];
      continue;
    }
    out += found->given;
    i += found->windows.size();
    for (; i < text.size() && !isspace(static_cast<unsigned char>(text[i])); i++)
      out += text[i] == '\\' ? '/' : text[i];
  }
  return out;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void writeRaw(HANDLE handle, const std::string& text) {
  if (!handle || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD written = 0;
  if (isConsole(handle)) {
    const std::wstring wide = widen(text);
    WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
  } else {
    WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr);
  }
}

// The progress line on the console's last line (stderr), with the lock that
// keeps the lines of every thread whole around it.
struct ProgressState {
  std::mutex mutex;
  std::string shown;  // the line as written, empty when none is
};

ProgressState& progressState() {
  static ProgressState state;
  return state;
}

// Blanks the progress line, the caret left at its start.
void eraseProgress(ProgressState& state) {
  if (state.shown.empty()) return;
  const size_t width = widen(state.shown).size();
  writeRaw(GetStdHandle(STD_ERROR_HANDLE), "\r" + std::string(width, ' ') + "\r");
  state.shown.clear();
}

void writeText(DWORD stream, const std::string& original) {
  const std::string text = asGiven(original);
  ProgressState& state = progressState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // A line printed while progress is shown takes its place; the next
  // refresh writes the progress again below it.
  eraseProgress(state);
  writeRaw(GetStdHandle(stream), text);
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

bool progressShown() { return isConsole(GetStdHandle(STD_ERROR_HANDLE)); }

void showProgress(const std::string& line) {
  if (!progressShown()) return;
  ProgressState& state = progressState();
  std::lock_guard<std::mutex> lock(state.mutex);
  const std::string text = asGiven(line);
  if (text == state.shown) return;
  eraseProgress(state);
  writeRaw(GetStdHandle(STD_ERROR_HANDLE), text);
  state.shown = text;
}

void clearProgress() {
  ProgressState& state = progressState();
  std::lock_guard<std::mutex> lock(state.mutex);
  eraseProgress(state);
}
