// The destination of one job of a parallel progressive size: it counts the
// bytes written, finds where the job's counted scans begin, and ends the
// compression at the next full block once the size is abandoned or another
// job has failed.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/codec/BlockDestination.h"
#include "engine/progressive/ScanStart.h"

// Either flag non-zero: every job stops at its next block or row of blocks.
struct JobStop {
  const volatile LONG* abandoned;
  const volatile LONG* failed;
  bool raised() const { return *abandoned || *failed; }
};

struct ScanCount {
  explicit ScanCount(unsigned leadInScans, JobStop stopWhen)
      : countedStart(leadInScans), stop(stopWhen) {}
  uint64_t bytes = 0;  // written so far
  ScanStart countedStart;
  JobStop stop;
};

// Makes cinfo's destination count into `count`. Call between
// jpeg_create_compress and jpeg_write_coefficients; `count` outlives the
// compression. A raised stop throws errUserCanceled from inside the library,
// whose owner then destroys the object.
void installScanCountDestination(j_compress_ptr cinfo, ScanCount* count);
