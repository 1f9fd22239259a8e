// The progressive size of an image on a thread of its own, for the dialog's
// costs, from one of two sources of its coefficients: a kept stream (an
// optimised or plain baseline file of the same settings), copied and read
// back; or the pixels, captured in bands and quantised. The progressive
// file's size is then coded on several threads (engine/progressive/ProgressiveSize.h). The run's
// thread never touches a window: it posts one message once answered. The run
// owns its thread: it is never destroyed while the thread still runs.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <vector>

#include "engine/codec/CompressorStart.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/sizing/SizingTrial.h"
#include "engine/threads/HelperThreads.h"
#include "engine/transform/SizingSource.h"

class CapturedTransform;

class ProgressiveSizeRun {
 public:
  // Copies the stream (throws errNoMemory). The metadata's record stays the
  // caller's and outlives the run; `settings` are the stream's own.
  ProgressiveSizeRun(const uint8_t* stream, size_t bytes, const ImageShape& shape,
                     const CompressionSettings& settings, const MetadataToWrite& metadata);
  // From the source's pixels, which stay the caller's and outlive the run;
  // `settings` are those of the progressive file. With `scratch` (the
  // caller's, outliving the run) the capture goes into its memory, which a
  // caller keeps from run to run so that no capture touches fresh pages.
  ProgressiveSizeRun(const SizingSource& source, const CompressionSettings& settings,
                     CapturedTransform* scratch = nullptr);
  // Abandons the size and waits for the thread.
  ~ProgressiveSizeRun() { abandon(); }
  ProgressiveSizeRun(const ProgressiveSizeRun&) = delete;
  ProgressiveSizeRun& operator=(const ProgressiveSizeRun&) = delete;

  // Starts the thread, which codes on up to `threads` threads and answers
  // into `answer` (the caller's, outliving the run), then posts `message`
  // with `wParam` and `lParam` to `window`. Throws errNoMemory when no thread
  // can be made.
  void start(unsigned threads, SizingAnswer* answer, HWND window, UINT message, WPARAM wParam,
             LPARAM lParam);
  // Stops the size at its next row or block and waits for its threads to end.
  void abandon();
  // Asks the size to stop at its next row or block, without waiting.
  void stop() { InterlockedExchange(&abandoned_, 1); }
  // Waits for the thread to end.
  void wait();

 private:
  static unsigned __stdcall threadMain(void* context);
  void answer();
  uint32_t sizeFromStream();
  uint32_t sizeFromPixels();

  std::vector<uint8_t> stream_;
  const SizingSource* source_ = nullptr;  // or null: from the stream
  CapturedTransform* scratch_ = nullptr;
  ImageShape shape_;
  CompressionSettings settings_;
  MetadataToWrite metadata_;
  unsigned threads_ = 1;
  SizingAnswer* answer_ = nullptr;
  HWND window_ = nullptr;
  UINT message_ = 0;
  WPARAM wParam_ = 0;
  LPARAM lParam_ = 0;
  volatile LONG abandoned_ = 0;
  HelperThreads thread_;
};
