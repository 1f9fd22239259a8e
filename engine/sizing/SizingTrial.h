// One sizing trial: a whole compression of the shared source with one set of
// settings, or of a kept transform of it, through codec objects and a
// destination of its own, so that any number run at once on worker threads.
// On request the compressed stream is decoded with the library's defaults and
// measured against the source.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "engine/codec/CoefficientStore.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/transform/CapturedTransform.h"
#include "engine/transform/SizingSource.h"
#include "support/ErrorCodes.h"
#include "support/GrowingBuffer.h"

struct SizingRequestItem {
  CompressionSettings settings;
  bool withMeasures = false;  // SSIM and PSNR of the decoded file as well
  // Not null: the compressed file is kept here, the caller's, empty before
  // the trial; whole only once the trial is answered as measured.
  GrowingBuffer* keepFile = nullptr;
};

enum class TrialState : uint8_t { pending, measured, failed, abandoned };

struct SizingAnswer {
  TrialState state = TrialState::pending;
  ErrorCode error = 0;             // why it failed
  uint32_t bytes = 0;              // the exact size of the file a save writes
  double ssim = 0;                 // with measures: NaN for an image under 11 × 11
  double psnr = 0;                 // with measures: +infinity when identical
  bool fromTransform = false;      // quantised a kept transform rather than the pixels
  bool capturedTransform = false;  // its own worker captured that transform first
};

// Runs the trial into `answer`, its whole-image coefficients (if it needs
// them) in `store`, which only this trial uses while it runs. With a
// `transform` of the source for the item's pixel key, the trial quantises it
// instead of compressing the pixels; the size is the same. Never throws: a
// failure is the answer's error, and once `abandoned` is non-zero the trial
// stops at its next row or output block and is answered as abandoned.
void runSizingTrial(const SizingSource& source, const SizingRequestItem& item, SizingAnswer* answer,
                    const volatile LONG* abandoned, CoefficientStore& store,
                    const CapturedTransform* transform = nullptr);
