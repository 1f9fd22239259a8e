/*
 * Walks the block property by property, checking each header and its padded data against the
 * remaining bytes before takeProperty reads any of it. Known keys fill the PiplInfo; others are
 * skipped but still count. The first error ends the walk and may leave the info partly filled.
 */
#include "host/PiplReader.h"

#include <string.h>

namespace {

// Put together byte by byte, so the data needs no alignment.
uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int16_t readI16(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

// A C string of at most `size` bytes: up to its NUL or the end of the data.
std::string boundedString(const uint8_t* data, size_t size) {
  const void* nul = memchr(data, 0, size);
  return std::string(reinterpret_cast<const char*>(data),
                     nul ? static_cast<const uint8_t*>(nul) - data : size);
}

bool fail(const std::string& reason, std::string* error) {
  *error = reason;
  return false;
}

// Takes what a host needs from one property.
bool takeProperty(uint32_t key, const uint8_t* data, uint32_t length, PiplInfo* info,
                  std::string* error) {
  const std::string keyText = fourCharText(key);
  auto need = [&](uint32_t least) {
    return length >= least || fail("property " + keyText + " is too short", error);
  };
  if (key == fourCharCode("kind")) {
    if (!need(4)) return false;
    info->kind = readU32(data);
  } else if (key == fourCharCode("name")) {
    // The first byte is the count of characters after it: a length of 5 allows at most 4. The need
    // test comes first so that length - 1 cannot wrap at zero.
    if (!need(1) || data[0] > length - 1) return fail("property name is cut short", error);
    info->name.assign(reinterpret_cast<const char*>(data + 1), data[0]);
  } else if (key == fourCharCode("vers")) {
    if (!need(4)) return false;
    info->version = readU32(data);
  } else if (key == fourCharCode("wx86")) {
    info->entryPoint = boundedString(data, length);
  } else if (key == fourCharCode("mode")) {
    if (!need(1)) return false;
    info->modes = data[0];
  } else if (key == fourCharCode("fftE")) {
    info->extension = boundedString(data, length < 4 ? length : 4);
  } else if (key == fourCharCode("fmtf")) {
    if (!need(1)) return false;
    info->formatFlags = data[0];
  } else if (key == fourCharCode("mxsz")) {
    if (!need(4)) return false;
    info->maxRows = readI16(data);
    info->maxColumns = readI16(data + 2);
  }
  return true;
}

}  // namespace

std::string fourCharText(uint32_t code) {
  std::string text;
  // Goes from the high byte down, the reverse of fourCharCode, so the code made from "kind" reads
  // "kind" again.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(code >> shift);
    text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return text;
}

bool parsePipl(const uint8_t* bytes, size_t size, PiplInfo* info, std::string* error) {
  *info = PiplInfo();
  if (size < 10) return fail("the property list is shorter than its header", error);
  if (readI16(bytes) != 1) return fail("the property list does not start with 1", error);
  const uint32_t count = readU32(bytes + 6);
  size_t offset = 10;
  for (uint32_t i = 0; i < count; i++) {
    // The offset never passes size, as each step was checked against what remained, so the
    // subtraction cannot wrap.
    if (size - offset < 16)
      return fail("property " + std::to_string(i + 1) + " of " + std::to_string(count) +
                      " lies beyond the end of the list",
                  error);
    const uint8_t* property = bytes + offset;
    const uint32_t key = readU32(property + 4);
    const uint32_t length = readU32(property + 12);
    // Rounds up to a multiple of 4: 5 becomes 8. Where size_t has 32 bits, a length of 0xFFFFFFFE
    // would wrap to 0 here, so the length itself is tested as well as the padded one.
    const size_t padded = (size_t(length) + 3) & ~size_t(3);
    if (length > size - offset - 16 || padded > size - offset - 16)
      return fail("property " + fourCharText(key) + " is longer than the list", error);
    if (!takeProperty(key, property + 16, length, info, error)) return false;
    offset += 16 + padded;
  }
  info->propertyCount = int(count);
  if (info->kind == 0) return fail("the property list has no kind", error);
  if (info->entryPoint.empty()) return fail("the property list names no entry point (wx86)", error);
  return true;
}
