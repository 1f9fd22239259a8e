// The engine object of one save: the image (RGB rows and the optional first
// alpha channel), the six settings and everything a run of the compressor
// needs. One object serves every run mode; one exists at a time (currentJob).
//
// Which file defines which part:
//   CompressionJob.cpp   construction, modes, the whole-image runs (RunWrite,
//                        RunMeasure) and the compressor set-up they share
//   SettingsSetters.cpp  the setters, requestRun and the presets
//   RegionSmoothing.cpp  the blurred and smoothed caches
//   BackgroundEstimate.cpp  the dialog run (RunDialog): slices, pumps, stops
//   PreviewTiles.cpp     renderTile, one preview tile into the JPEG pane
#pragma once

#include <stdint.h>
#include <windows.h>

#include <memory>

#include "engine/CoefficientStore.h"
#include "engine/CompressionSettings.h"
#include "engine/JobView.h"
#include "engine/MetadataMarkers.h"
#include "engine/OriginalSettings.h"
#include "engine/PresetList.h"
#include "engine/PumpSchedule.h"
#include "engine/TileStream.h"
#include "support/HeapBlock.h"

struct jpeg_compress_struct;
class TileCodec;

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

  // Every change of a setting goes through these; none throws.
  void setQuality(unsigned value);
  void setSmoothing(unsigned value);
  void setOptimizeHuffman(uint8_t on);
  void setBetterImage(uint8_t on);
  void setProgressive(uint8_t on);
  void setSmoothRegion(int region);
  void requestRun();
  void applyPreset(const PresetRecord& record);
  // The preset at that position of presets; positions past the end, and every
  // position while there is no list, do nothing.
  void selectPreset(unsigned index);

  void postStartRun();
  // "OK" and "Cancel": a dialog run stops at its next pause and posts the end
  // of the dialog; with no run active the end is posted at once.
  void requestClose();
  // Empties the thread's message queue through the view.
  void pumpMessages();
  // One slice of a dialog run: a preview tile and a row of the estimate, or
  // two rows once every tile is shown. True while there is more to do; false
  // outside a dialog run.
  bool stepEstimate();
  // Where a dialog run may stop, before work of kind `next`: pumps when the
  // pump schedule says so, then stops the run by the library's error exit
  // when the dialog asked to close or a setting changed. Called between
  // slices, by the counting destination after each full block and by the
  // run's progress monitor while the library finishes the file.
  void pauseEstimate(jpeg_compress_struct* cinfo, RunWork next);
  // One preview tile (column < tilesAcross, row < tilesDown) compressed with
  // the settings and decoded into the view's tile target, then shown. Nothing
  // is done without a view or a target that holds the whole image. Throws
  // errGeneric for a library error and errNoMemory.
  void renderTile(uint32_t column, uint32_t row);
  // Counts compressed bytes of an estimating or measuring run.
  void addOutputBytes(uint32_t count);
  bool isGrayImage() const;

  // The region-smoothing caches; both throw errNoMemory.
  uint8_t* blurredSource();
  uint8_t* smoothedSource();

  const CompressionSettings& settings() const { return preset.settings; }

  // Settings (SettingsSetters.cpp). They lie first, as one preset record image:
  // "Add Preset" copies it whole.
  PresetRecord preset;

  // The image, fixed for the job's life (CompressionJob.cpp). Not owned.
  uint32_t width;
  uint32_t height;
  uint8_t* pixels;
  int32_t rowBytes;
  uint8_t* mask;
  int32_t maskRowBytes;
  uint8_t gray;
  uint32_t rawSize;  // width × height × 3, UINT32_MAX when larger
  uint32_t tilesAcross;
  uint32_t tilesDown;

  // Run mode and flags: set by setMode, the runs and the setters; the dialog
  // only reads them. The three flags are the whole protocol between a dialog
  // run on the stack and the handlers its message pumps reach.
  RunMode mode = RunIdle;
  uint8_t running = 0;
  uint8_t closeRequested = 0;
  uint8_t restartPending = 0;

  // The run in progress (CompressionJob.cpp): counters and feeding position.
  uint32_t bytesWritten = 0;
  uint32_t bytesConsumed = 0;
  uint32_t tileColumn = 0;
  uint32_t tileRow = 0;
  jpeg_compress_struct* activeCompressor = nullptr;
  const uint8_t* nextSourceRow = nullptr;
  HANDLE outputFile = INVALID_HANDLE_VALUE;

  // The dialog run (BackgroundEstimate.cpp, PreviewTiles.cpp): the current
  // tile's compressed bytes, the run's tile codec, its gray row, and when it
  // pumps. A pump interval of 0 pumps after every slice. Under Wine a pump costs
  // 0.1 to 0.25 ms, so pumping every 1.4 ms keeps its share near a tenth of
  // the run while the dialog still answers within about 2 ms.
  TileStream tileStream;
  TileCodec* activeTileCodec = nullptr;
  HeapBlock estimateGrayRow;
  uint32_t pumpIntervalMicroseconds = 1400;
  PumpSchedule pumpSchedule;
  // The whole-image coefficients of the estimating and measuring runs, kept
  // from run to run and freed with the job.
  CoefficientStore coefficientStore;

  // The document's metadata, which every whole-file run writes after the
  // JFIF marker (not owned), and the settings of the file it was read from.
  MetadataToWrite metadata;
  OriginalSettings original;

  // Region-smoothing caches (RegionSmoothing.cpp), owned.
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

 private:
  // Whether the pixel rows (and the mask) can be read as width × height pixels:
  // rows at least 3 × width (mask rows at least width) bytes apart.
  bool hasRowLayout() const;
  bool hasMaskLayout() const;
  // height × rowBytes, the size of each smoothing cache; throws errNoMemory.
  size_t imageBufferSize() const;

  // The whole-image run of RunWrite and RunMeasure, and its parts.
  void compressWholeImage();
  const uint8_t* sourceRows();
  void setUpCompressor(jpeg_compress_struct* cinfo);
  void feedRow(jpeg_compress_struct* cinfo, uint8_t* grayRow);
  void finishRun();

  // The dialog run and its parts (BackgroundEstimate.cpp).
  enum class RunStop : uint8_t { none, restart, close, abandon };
  void estimateInDialog();
  void feedEstimateRow(jpeg_compress_struct* cinfo);
  RunWork nextSliceWork(const jpeg_compress_struct* cinfo) const;
  [[noreturn]] void stopEstimate(jpeg_compress_struct* cinfo, RunStop why);
  void announceStop(RunStop why);
  bool holdsImage(const PixelTarget& target) const;
  RunStop runStop = RunStop::none;

  // The three on/off setters share this: store, restart, tick the box.
  void setSwitch(uint8_t& setting, uint8_t on, SwitchSetting which);
};

// The most recently constructed job, for the codec callbacks that have no
// manager record of their own to carry it.
extern CompressionJob* currentJob;
