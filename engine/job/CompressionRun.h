// One whole-image compression: the settings it was started with, its counters,
// its feeding position and codec, and why it stopped. The record belongs to
// whoever started the run and is lent to the compressor's callbacks (through
// the destination's and the progress monitor's own records) for as long as the
// run lasts, so that no callback needs a module-wide value to find it and two
// runs can exist at once.
//
// Threads: a dialog run compresses on a worker thread while the dialog's thread
// reads the counters and may ask the run to stop; the counters and the stop
// request are atomic for that. Everything else is the compressing thread's
// until the run has ended and the owner has joined it.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

#include "engine/job/FinishedStream.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"
#include "support/ErrorCodes.h"

struct jpeg_compress_struct;

// Why a run stopped before its end: a setting changed, the dialog is closing,
// or the run was abandoned under a mode change.
enum class RunStop : uint8_t { none, restart, close, abandon };

// What a worker's run tells the thread that owns it, by posting only.
enum class RunEvent : uint8_t { progressed, ended };
typedef std::function<void(RunEvent event, uint32_t serial)> RunPoster;

// Where a run's compressed bytes go.
enum class RunOutput : uint8_t { file, count, countAndKeep };

class CompressionRun {
 public:
  CompressionRun(const CompressionSettings& settings, const MetadataToWrite& metadata,
                 RunOutput output, uint32_t serial)
      : settings(settings), metadata(metadata), output(output), serial(serial) {}
  CompressionRun(const CompressionRun&) = delete;
  CompressionRun& operator=(const CompressionRun&) = delete;

  // Counts (and keeps, for countAndKeep) bytes of the compressed stream;
  // throws errNoMemory when the kept stream cannot grow.
  void addOutput(const uint8_t* bytes, size_t count);
  void addConsumed(uint32_t bytes);
  // Asked from any thread; the compressing thread honours it at its next check.
  void requestStop(RunStop why) {
    stopAsked.store(uint8_t(why));
    InterlockedExchange(&stopSignal_, why == RunStop::none ? 0 : 1);
  }
  RunStop stopRequested() const { return RunStop(stopAsked.load()); }
  // The same request as a flag, for the loops that poll one (the smaller
  // file's capture and quantisation).
  const volatile LONG* stopSignal() const { return &stopSignal_; }
  // On the compressing thread, at a row group, a block of output or a step of
  // the library's last passes: ends the compression through the library's
  // error exit when a stop was asked; otherwise may post progress.
  void checkpoint(jpeg_compress_struct* cinfo);
  // Posts the progress at most ten times a second and never while the last
  // post is still unanswered.
  void reportProgress();
  // The owner has read the progress posted last.
  void progressSeen() { progressPending.store(false); }

  const CompressionSettings settings;
  // The blocks the file carries, taken when the run starts: the dialog's
  // thread may change the job's choice while a worker compresses.
  const MetadataToWrite metadata;
  const RunOutput output;
  const uint32_t serial;  // tells this run's posts from an earlier run's

  std::atomic<uint32_t> bytesWritten{0};
  std::atomic<uint32_t> bytesConsumed{0};
  // The whole file's size as a spread sample of the image predicts it; 0
  // until the sample is done.
  std::atomic<uint32_t> sampledSize{0};

  // The compressing thread's: the next row to feed and the run's compressor.
  const uint8_t* nextSourceRow = nullptr;
  jpeg_compress_struct* compressor = nullptr;
  // The stream, for countAndKeep; the owner takes it once the run completed.
  std::unique_ptr<FinishedStream> kept;
  // The region-smoothed copy still has to be made (or was left half made).
  bool smoothedPending = false;
  // A dialog run that copies the original's coefficients instead of
  // compressing (engine/job/LosslessCopy.h); set before its worker starts.
  bool copiesCoefficients = false;

  // How it ended, written by the compressing thread before it posts its end.
  bool completed = false;
  ErrorCode failure = 0;
  RunStop stopped = RunStop::none;

  RunPoster poster;

 private:
  std::atomic<uint8_t> stopAsked{uint8_t(RunStop::none)};
  volatile LONG stopSignal_ = 0;
  std::atomic<bool> progressPending{false};
  DWORD lastProgress_ = 0;
  bool reported_ = false;
};
