// A progressive stream less the scans that a scaled decoding would not use.
// At 1/8 the library reduces a component whose blocks become one pixel with
// its 1 × 1 inverse transform, which reads the DC coefficient alone; the scans
// of that component's AC coefficients are then entropy-decoded for nothing,
// and on a progressive file they are most of its bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Copies the progressive stream `data` into `out` less each AC scan (Ss > 0)
// whose component id is in `unused` (`unusedCount` ids). Returns false, `out`
// then unspecified, for a stream that is not progressive or whose markers
// end early or do not parse: the caller decodes the whole stream, and the
// library reports what is wrong with it. Throws errNoMemory.
bool withoutAcScansOf(const uint8_t* data, size_t size, const int* unused, size_t unusedCount,
                      std::vector<uint8_t>& out);
