// Text inside the host is UTF-8; Windows is given UTF-16 at every call, so that
// names outside the ANSI code page (Cyrillic, Japanese) survive.
#pragma once

#include <string>

std::wstring widen(const std::string& utf8);
std::string utf8Of(const std::wstring& wide);

// The text in the ANSI code page; false when a character has no form there
// (no best-fit substitutes: "ö" never becomes "o").
bool ansiFormOf(const std::wstring& wide, std::string* ansi);
