// A small photograph with metadata made by plain libjpeg, for the tests that
// open it through the module: quality 88, an EXIF block and a two-chunk
// profile; and what plain libjpeg finds in a file the module wrote.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

constexpr size_t photoProfileBytes = 70000;

// photoProfileBytes of profile with a header a reader accepts.
std::vector<uint8_t> syntheticProfile();
// The file: 96 x 96 RGB, quality 88, the EXIF block, then the profile.
std::vector<uint8_t> photographWithProfile(const std::vector<uint8_t>& profile);

struct FoundMetadata {
  std::vector<uint8_t> profile;
  bool exif = false;  // the photograph's EXIF block, byte for byte
};
FoundMetadata metadataOf(const std::vector<uint8_t>& file);
