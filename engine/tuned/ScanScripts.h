// The progressive scan scripts a smaller file chooses among, by the exact
// size of the whole file each gives (engine/progressive/ProgressiveSize.h).
// Which one wins depends on the image: successive approximation pays where
// large coefficients are many, a finer spectral split of luma where the
// image is smooth, chroma in one scan each where it carries little. Every
// script sends all DC first in one scan, so that each one's scans are sized
// on threads of their own.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

struct ScanScript {
  const jpeg_scan_info* scans;
  int count;
};

// The candidates for an image of 1 (gray) or 3 components; the library's own
// jpeg_simple_progression script first.
constexpr int maxScanScripts = 4;
int scanScriptCount();
ScanScript scanScript(int components, int index);
