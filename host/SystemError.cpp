/*
 * Asks Windows for the message of an error code, trims its ending and appends the number, so that
 * the result can stand inside a longer sentence.
 */
#include "host/SystemError.h"

#include "host/TextEncoding.h"

std::string systemErrorText(DWORD code) {
  wchar_t text[512] = L"";
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     text, sizeof text / sizeof text[0], nullptr);
  // A failed lookup returns length 0, which leaves the message empty and the number to stand
  // alone.
  std::wstring message(text, length < sizeof text / sizeof text[0] ? length : 0);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  const std::string number = "error " + std::to_string(code);
  return message.empty() ? number : utf8Of(message) + ", " + number;
}
