// How many worker threads a batch of sizing trials gets: one per processor,
// never more than there are trials, and no more than the process's free
// address space holds at once. An optimised-Huffman or progressive trial
// keeps the whole image's DCT coefficients (128 bytes a block), and a
// measured one also keeps its compressed stream and, for a progressive file,
// the decoder's coefficients: on 18 megapixels that is 40 to 110 MB a trial,
// and a 32-bit process has at most 2 to 4 GB. A trial from a kept transform
// always keeps its coefficients, and the run keeps each shared transform (one
// coefficient set, unquantised) besides.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/sizing/SharedTransforms.h"
#include "engine/sizing/SizingTrial.h"
#include "engine/transform/SizingSource.h"

struct WorkerPlan {
  unsigned workers = 1;
  unsigned processors = 1;
  uint64_t bytesPerTrial = 0;  // the largest trial's estimate
  uint64_t bytesShared = 0;    // the kept transforms', held once for all workers
  uint64_t freeAddressSpace = 0;
  uint64_t budget = 0;  // the address space the caller allowed, 0: no limit but the free
  char why[160] = {};   // in words, for the user
};

// The memory one trial of these settings holds while it runs, estimated;
// `fromTransform`: it quantises a kept transform, holding a band of its
// coefficients (a smaller-file trial all of them).
uint64_t trialMemoryEstimate(const ImageShape& shape, const SizingRequestItem& item,
                             bool fromTransform = false);

// The memory a kept transform of these settings holds: one coefficient set.
uint64_t transformMemoryEstimate(const ImageShape& shape, const CompressionSettings& settings);

// The memory the band compressors of one capture hold while it runs; the
// plan counts it with each transform, as captures of several keys may run
// at once.
uint64_t captureMemoryEstimate(const ImageShape& shape);

// The plan for `count` trials; `asked` above 0 caps the workers further, and
// `budget` above 0 the address space their trials may take together (a share
// of the process's, where other work runs beside them). `reused` is what the
// caller's kept stores already hold for the trials, counted as free.
// `transformBudget` above 0 is the most the run's transforms hold at once.
WorkerPlan planWorkers(const ImageShape& shape, const SizingRequestItem* items, size_t count,
                       unsigned asked, uint64_t budget = 0,
                       TransformSharing sharing = TransformSharing::whenItPays, uint64_t reused = 0,
                       uint64_t transformBudget = 0);

// The plan from given figures, for the machine's own or a test's.
WorkerPlan planWorkersFor(unsigned processors, uint64_t freeAddressSpace, uint64_t bytesPerTrial,
                          size_t count, unsigned asked, uint64_t bytesShared = 0,
                          uint64_t budget = 0);
