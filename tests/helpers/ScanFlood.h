// Progressive JPEG files with as many scans as a test asks for: plain libjpeg's
// progressive file of a small gray image, its last scan header repeated before
// the end with no coded data behind it. The library decodes each such scan
// over the whole image and counts it as damage (a bogus progression, a scan cut
// short), as it did the file of 5,000 empty scans that once held ReadStart for
// 25 seconds.
#pragma once

#include <stdint.h>

#include <vector>

// The file with `scans` scans in all (at least the 6 of libjpeg's own
// progression). A declared size other than 0 replaces the frame's 16 × 16,
// with the data for the small image only.
std::vector<uint8_t> progressiveWithScans(int scans, uint16_t declaredWidth = 0,
                                          uint16_t declaredHeight = 0);

// The number of start-of-scan markers in a JPEG stream.
int scanCount(const std::vector<uint8_t>& bytes);
