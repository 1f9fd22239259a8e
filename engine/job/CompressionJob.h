// The engine object of one save: the image (RGB rows and the optional first
// alpha channel), its settings and what the runs of the compressor share.
// One object serves every run mode; each run's own state is an CompressionRun.
//
// Which file defines which part:
//   CompressionJob.cpp   construction, modes, the whole-image compression that
//                        every run mode uses, and its set-up
//   SettingsSetters.cpp  the setters, requestRun and the presets
//   RegionSmoothing.cpp  the blurred and smoothed caches, and smoothed tiles
//   BackgroundEstimate.cpp  the dialog run (RunDialog) on its worker thread:
//                        start, stop, progress and end
//   SpreadSample.cpp     the early estimate from a spread sample of the image
//   TunedImage.cpp       the whole-image compression with the smaller file on
//   Flattening.cpp       an alpha channel's document laid over a colour
//   LosslessCopy.cpp     the dialog's run that copies the original's coefficients
//
// Threads (engine/threads/README.md): the job belongs to the host's thread,
// which is the dialog's while the options dialog is open. While a dialog run is active
// (`running`), its worker thread reads the image and owns the smoothing
// caches and the kept coefficients, which no one else touches until the run
// has ended and its worker has been joined. Between runs the job's thread
// lends the blurred cache, read-only, to sizing workers (below).
#pragma once

#include <stdint.h>
#include <windows.h>

#include <functional>
#include <memory>

#include "engine/codec/CoefficientStore.h"
#include "engine/job/CompressionRun.h"
#include "engine/job/FinishedStream.h"
#include "engine/job/JobView.h"
#include "engine/metadata/MetadataMarkers.h"
#include "engine/reading/OriginalSettings.h"
#include "engine/settings/Backgrounds.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/settings/DocumentSettings.h"
#include "engine/settings/PresetList.h"
#include "engine/threads/RunWorker.h"
#include "engine/transform/CapturedTransform.h"
#include "support/GrowingBuffer.h"
#include "support/HeapBlock.h"

struct jpeg_compress_struct;
struct SettingRow;

enum RunMode : uint8_t {
  RunIdle = 0,     // only holds settings
  RunWrite = 1,    // compresses into the host's file
  RunDialog = 2,   // background estimate while the options dialog is open
  RunMeasure = 3,  // compresses only to count the bytes
};

class CompressionJob {
 public:
  // The pixels (interleaved R, G, B rows rowBytes apart) and the mask (one byte
  // per pixel, or null) stay the caller's. Allocates nothing.
  CompressionJob(uint32_t width, uint32_t height, uint8_t* pixels, int32_t rowBytes, uint8_t* mask,
                 int32_t maskRowBytes);
  ~CompressionJob();
  CompressionJob(const CompressionJob&) = delete;
  CompressionJob& operator=(const CompressionJob&) = delete;

  void setMode(RunMode newMode);
  // The handle that a RunWrite run writes to, at its current position.
  void setOutputFile(HANDLE handle) { outputFile = handle; }
  // One run in the current mode; throws an ErrorCode on failure.
  void run();

  // Every change of a setting goes through these; none throws. `set` takes
  // any setting by its row; setSettings sets them all, in the rows' order.
  // Better Image on turns sampling422 off and sampling422 on turns Better
  // Image off, so that the settings hold one sampling.
  void set(const SettingRow& row, unsigned value);
  void setSettings(const CompressionSettings& settings);
  void setQuality(unsigned value);
  void setSmoothing(unsigned value);
  void setOptimizeHuffman(uint8_t on);
  void setBetterImage(uint8_t on);
  void setProgressive(uint8_t on);
  void setSmallerFile(uint8_t on);
  void setSampling422(uint8_t on);
  void setSmoothRegion(int region);
  void requestRun();
  // The preset's six settings through their setters; the others stay.
  void applyPreset(const PresetRecord& record);
  // The preset at that position of presets; positions past the end, and every
  // position while there is no list, do nothing.
  void selectPreset(unsigned index);

  void postStartRun();
  // "OK" and "Cancel": a dialog run is asked to stop and the end of the dialog
  // is posted once it has; with no run active the end is posted at once.
  void requestClose();
  // The dialog's answers to its worker's posts, on the dialog's thread: the
  // counters copied and the estimate shown; the run's end taken over (the
  // worker joined) and handed on: the final readout, a restart or the end of
  // the dialog. Posts of a run other than the current one are ignored.
  // runEnded throws the ErrorCode of a failed run.
  void runProgressed(uint32_t serial);
  void runEnded(uint32_t serial);
  // Stops a dialog run and waits for its worker; nothing is posted.
  void stopRun();
  // The stream of the last completed dialog run while its settings are still
  // the job's and no run is active; null otherwise.
  const FinishedStream* completedStream() const;
  // The same, handed over to the caller (the shell keeps it for the write).
  std::unique_ptr<FinishedStream> takeCompletedStream();

  bool isGrayImage() const;

  // The region-smoothing caches; both throw errNoMemory. Not while a dialog
  // run is active: its worker owns them.
  uint8_t* blurredSource();
  uint8_t* smoothedSource();
  // One tile's region-smoothed pixels (columns × rows, rows
  // targetRowBytes apart in `target`), computed from the pixels and the mask
  // alone, so that they equal the tile of smoothedSource() without touching
  // the caches: the preview tiles use it on the dialog's thread during a run.
  void smoothedTile(uint32_t x0, uint32_t y0, uint32_t columns, uint32_t rows, uint8_t* target,
                    size_t targetRowBytes) const;

  const CompressionSettings& settings() const { return current; }
  // Whether the pixel rows (and the mask) can be read as width × height pixels:
  // rows at least 3 × width (mask rows at least width) bytes apart.
  bool hasRowLayout() const;
  bool hasMaskLayout() const;

  // Settings (SettingsSetters.cpp): changed through the setters only, but for
  // the dialog's region lock without an alpha channel.
  CompressionSettings current;

  // The image, fixed for the job's life (CompressionJob.cpp). Not owned.
  uint32_t width;
  uint32_t height;
  uint8_t* pixels;
  int32_t rowBytes;
  uint8_t* mask;
  int32_t maskRowBytes;
  uint8_t gray;
  uint32_t rawSize;  // width × height × 3, UINT32_MAX when larger

  // Run mode and flags: set by setMode, the runs and the setters; the dialog
  // only reads them. The three flags are the dialog's side of the protocol
  // with its worker: `running` from a dialog run's start until its end has been
  // taken over on the dialog's thread; a change or "OK"/"Cancel" during that
  // time marks the job and asks the worker to stop, and the end of the run
  // hands over by posting a message instead of calling anything itself.
  RunMode mode = RunIdle;
  uint8_t running = 0;
  uint8_t closeRequested = 0;
  uint8_t restartPending = 0;

  // What the current or last run counted, as last seen on the job's thread
  // (the live counters are the run's own), and the sample's prediction.
  uint32_t bytesWritten = 0;
  uint32_t bytesConsumed = 0;
  uint32_t sampledSize = 0;
  HANDLE outputFile = INVALID_HANDLE_VALUE;

  // The whole-image coefficients of the estimating and measuring runs, kept
  // from run to run and freed with the job.
  CoefficientStore coefficientStore;
  // The smaller file's transform, quantised in place by each run that
  // captures it; kept so that its memory serves one run after another. Each
  // kind of run frees the other's, so that a job holds one image's
  // coefficients whichever way the switch was last set.
  CapturedTransform tunedScratch;
  // Tests hold a worker's run here: called on the compressing thread before
  // each row that the whole-image compression feeds.
  std::function<void(const CompressionRun& run, uint32_t row)> beforeRow;

  // The document's metadata, which every whole-file run writes after the
  // JFIF marker (not owned), the settings of the file it was read from and
  // those the document was last saved with.
  MetadataToWrite metadata;
  OriginalSettings original;
  DocumentSettings saved;

  // The colour a document with an alpha channel is flattened onto
  // (engine/settings/Backgrounds.h), keepColoursUnder for none; and whether
  // the host's document is grayscale, which is flattened onto the colour's
  // gray. Changed through setBackground only.
  uint8_t background = keepColoursUnder;
  uint8_t grayDocument = 0;
  // The options dialog's choice as the registry keeps it: `background` for a
  // document with an alpha channel, the one remembered for any other.
  uint8_t backgroundChoice = keepColoursUnder;
  // Lays the pixels, in place, over the background of that number, or brings
  // the document's colours back for keepColoursUnder. A flattened image is
  // opaque: the mask is null meanwhile and smoothing is not confined to a
  // region. With `reversible` the document's colours are copied the first
  // time, so that any choice can follow (the dialog); without, the pixels
  // are flattened once (a write). A dialog run is stopped and its stream
  // dropped first, and a new run asked for. Throws errNoMemory, the image as
  // it was. Nothing happens for an image without an alpha channel.
  void setBackground(uint8_t choice, bool reversible);
  bool hasAlphaChannel() const { return mask || documentMask_; }

  // The JPEG file the document was opened from, while its pixels are still
  // exactly what the file decodes to (LosslessCopy.h); null otherwise. Set
  // by the shell before the dialog opens. While `lossless` is set, a dialog
  // run copies the file's coefficients on its worker instead of compressing
  // the pixels, and its stream is the one OK writes. setLossless turns it on
  // only with a source, and asks for a run. The source is only read from
  // the time it is set until the job goes.
  std::unique_ptr<GrowingBuffer> losslessSource;
  uint8_t lossless = 0;
  void setLossless(uint8_t on);

  // Region-smoothing caches (RegionSmoothing.cpp), owned. `smoothed` is the
  // dialog run's worker's while a run is active and the job's thread's
  // otherwise; no sizing worker touches it. `blurred` is made once and then
  // only read, by the dialog run's worker and by the workers of the costs,
  // the curve, "Find" and a host's sizing request, to whom sizingSourceOf
  // lends it once it has built it. A dialog run's start therefore only asks
  // the costs' workers to stop (DialogView::runStarting), without waiting;
  // "Find" and the curve start only while no run is active and join theirs
  // before they return.
  HeapBlock blurred;
  HeapBlock smoothed;
  uint8_t smoothedStale = 1;

  // The dialog link: set by the options dialog while it is open; the setters
  // show their values through `view` only while it is set.
  JobView* view = nullptr;
  HINSTANCE instance = nullptr;
  std::unique_ptr<PresetList> presets;
  uint8_t showOriginal = 1;
  uint8_t showJpeg = 1;
  int32_t speedIndex = 3;
  // The preview panes' zoom level as stored: a percentage, 0 for Fit.
  int32_t zoomPercent = 100;
  // The options dialog's window size in pixels; 0 keeps its template's.
  int32_t dialogWidth = 0, dialogHeight = 0;

 private:
  // height × rowBytes, the size of each smoothing cache; throws errNoMemory.
  size_t imageBufferSize() const;

  // The whole-image compression of every mode, and its parts. `run` receives
  // the counts (and the stream); a stoppable run checks for a stop at every
  // row, block of output and step of the library's last passes.
  void compressWholeImage(CompressionRun& run, const uint8_t* source, bool stoppable);
  // The same with the smaller file on, from the pixels (and for a region the
  // blurred copy) through a captured transform.
  void compressTunedImage(CompressionRun& run, bool stoppable);
  const uint8_t* sourceRows();
  void setUpCompressor(jpeg_compress_struct* cinfo, CompressionRun& run, bool stoppable);
  void feedRow(CompressionRun& run, uint8_t* grayRow);
  void measureOrWrite();

  // The dialog run and its parts (BackgroundEstimate.cpp, SpreadSample.cpp).
  void startDialogRun();
  void compressOnWorker(CompressionRun& run);
  std::unique_ptr<CompressionRun> takeEndedRun();
  void handOver(CompressionRun& run);
  // A dialog run that failed for memory, and what the job can let go of.
  void runFoundNoRoom();
  void releaseKeptMemory();
  uint32_t sampleEstimate(CompressionRun& run, const uint8_t* source);
  // The smoothed copy for `settings`, rebuilt when `rebuild`; a stop asked of
  // `run` ends the blend at the next row.
  const uint8_t* smoothedFor(const CompressionSettings& settings, bool rebuild,
                             const CompressionRun* run);

  // The dialog run lent to the worker, the last completed run's stream, and
  // the serial of the next run. The worker is the last member, so that it is
  // joined before anything it uses goes.
  std::unique_ptr<CompressionRun> dialogRun_;
  std::unique_ptr<FinishedStream> completed_;
  // The document's own colours while the dialog may flatten them, and its
  // mask while the image is flattened (Flattening.cpp).
  HeapBlock documentColours_;
  uint8_t* documentMask_ = nullptr;
  uint32_t nextSerial_ = 1;
  // Set once a run that failed for memory has been tried again with the
  // job's kept memory released; cleared by a change and by a completed run.
  uint8_t retriedForMemory_ = 0;
  RunWorker worker_;
};
