/*
 * Converts between UTF-8, UTF-16 and the ANSI code page, calling Windows twice each time: once for
 * the length, once to fill a string of that size. Lengths are passed explicitly, so no terminator
 * is counted or stored.
 */
#include "host/TextEncoding.h"

#include <windows.h>

std::wstring widen(const std::string& utf8) {
  // Windows treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], length);
  return wide;
}

std::string utf8Of(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &utf8[0], length, nullptr,
                      nullptr);
  return utf8;
}

bool ansiFormOf(const std::wstring& wide, std::string* ansi) {
  ansi->clear();
  if (wide.empty()) return true;
  BOOL lost = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         int(wide.size()), nullptr, 0, nullptr, &lost);
  // The measuring call already reports a lost character, so such text is refused with *ansi still
  // empty.
  if (length <= 0 || lost) return false;
  ansi->assign(size_t(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), &(*ansi)[0],
                      length, nullptr, &lost);
  return !lost;
}
