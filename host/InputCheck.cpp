/*
 * Decides from a file's attributes and first bytes whether it can be opened, and words each
 * refusal for the user. The checks narrow step by step: the path exists, is not a folder, can be
 * read and is not empty; then the accepted signatures are tried, then the known foreign ones, and
 * last the bytes are shown in hex. Only the beginning is looked at, so a damaged image can still
 * be accepted.
 */
#include "host/InputCheck.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "api/Owners.h"
#include "host/SystemError.h"
#include "host/TextEncoding.h"

namespace {

// Must reach the end of every signature: the furthest, such as "WEBP" at offset 8, end after 12
// bytes.
constexpr size_t signatureBytes = 16;

struct Signature {
  size_t offset;
  const char* bytes;
  // Given separately because the TIFF signatures contain a zero byte, where strlen would stop.
  size_t length;
  const char* name;
};

// Kinds people try to open that the host does not: named, so that the user
// knows what to convert.
const Signature foreignKinds[] = {
    {0, "\x89PNG\r\n\x1a\n", 8, "a PNG image"},
    {0, "GIF87a", 6, "a GIF image"},
    {0, "GIF89a", 6, "a GIF image"},
    {0, "II*\0", 4, "a TIFF image"},
    {0, "MM\0*", 4, "a TIFF image"},
    {8, "WEBP", 4, "a WebP image"},
    {0, "BM", 2, "a BMP image"},
    {4, "ftypheic", 8, "a HEIF image"},
    {4, "ftypheix", 8, "a HEIF image"},
    {4, "ftypmif1", 8, "a HEIF image"},
    {4, "ftypmsf1", 8, "a HEIF image"},
    {4, "ftypavif", 8, "an AVIF (HEIF) image"},
    {0, "P1", 2, "a plain-text PBM image"},
    {0, "P2", 2, "a plain-text PGM image"},
    {0, "P3", 2, "a plain-text PPM image"},
    {0, "P4", 2, "a PBM (bitmap) image"},
};

bool matches(const std::string& head, const Signature& signature) {
  return head.size() >= signature.offset + signature.length &&
         memcmp(head.data() + signature.offset, signature.bytes, signature.length) == 0;
}

std::string hexOf(const std::string& head) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < head.size() && i < 8; i++) {
    // The cast to uint8_t keeps a byte such as FF from being sign-extended and printed as
    // FFFFFFFF.
    snprintf(byte, sizeof byte, i ? " %02X" : "%02X", unsigned(uint8_t(head[i])));
    text += byte;
  }
  return text;
}

// The file's first bytes; false with the system's words when it cannot be read.
bool readHead(const std::string& path, std::string* head, std::string* error) {
  OwnedHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  char bytes[signatureBytes];
  DWORD got = 0;
  // A file shorter than 16 bytes still succeeds, with the smaller count in got.
  if (!file.valid() || !ReadFile(file.get(), bytes, sizeof bytes, &got, nullptr)) {
    *error = path + ": cannot open (" + systemErrorText(GetLastError()) + ")";
    return false;
  }
  head->assign(bytes, got);
  return true;
}

InputKind refuse(std::string* error, const std::string& text) {
  *error = text;
  return InputKind::refused;
}

}  // namespace

InputKind checkInputFile(const std::string& path, std::string* error) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
      return refuse(error, path + ": no such file");
    return refuse(error, path + ": cannot open (" + systemErrorText(code) + ")");
  }
  // Tested here because CreateFileW, opened this way, would refuse a folder with access denied,
  // which tells the user little.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return refuse(error, path + " is a folder, not an image file");
  std::string head;
  if (!readHead(path, &head, error)) return InputKind::refused;
  if (head.empty()) return refuse(error, path + " is empty");
  if (head.size() >= 3 && memcmp(head.data(), "\xFF\xD8\xFF", 3) == 0) return InputKind::jpeg;
  // P5 to P7 are accepted; P1 to P4 fall through to the table and are refused by name.
  if (head.size() >= 2 && head[0] == 'P' && head[1] >= '5' && head[1] <= '7')
    return InputKind::netpbm;
  const char* accepted = "; the host opens JPEG, PGM, PPM and PAM files";
  for (const Signature& signature : foreignKinds)
    if (matches(head, signature)) return refuse(error, path + " is " + signature.name + accepted);
  return refuse(error,
                path + " is not a JPEG, PGM, PPM or PAM file (it begins with " + hexOf(head) + ")");
}
