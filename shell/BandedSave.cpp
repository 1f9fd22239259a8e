#include "shell/BandedSave.h"

#include <stdlib.h>

#include "api/HostApi.h"
#include "engine/codec/FileDestination.h"
#include "engine/job/BandedWrite.h"
#include "engine/settings/SettingsTable.h"
#include "shell/DocumentMetadata.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"
#include "support/HeapBlock.h"

namespace {

// 64 rows: a whole number of the largest MCU (16 rows), and few host calls.
constexpr int32_t bandRows = 64;
bool hasMaskPlane(const FormatRecord* record) {
  return (record->imageMode == plugInModeGrayScale && record->planes >= 2) ||
         (record->imageMode == plugInModeRGBColor && record->planes >= 4);
}

// The document's colour planes, one band of rows at a time through
// advanceState, into a buffer of `bandRows` rows.
class HostBands {
 public:
  explicit HostBands(FormatRecord* record)
      : record_(record),
        width_(record->imageSize.h),
        height_(record->imageSize.v),
        channels_(record->imageMode == plugInModeRGBColor ? 3 : 1),
        band_(bufferSize(bandRows, uint64_t(width_) * channels_)) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int channels() const { return channels_; }

  // The band that holds row `y`, fetched when it is not the current one.
  const uint8_t* row(int32_t y) {
    if (y < bandTop_ || y >= bandTop_ + bandRows) fetch(y - y % bandRows);
    return band_.get() + size_t(y - bandTop_) * rowBytes();
  }

 private:
  size_t rowBytes() const { return size_t(width_) * size_t(channels_); }
  void fetch(int32_t top) {
    const int32_t bottom = top + bandRows < height_ ? top + bandRows : height_;
    for (int16_t i = 0; i < 3; i++) record_->planeMap[i] = i;
    record_->theRect = HostRect{int16_t(top), 0, int16_t(bottom), int16_t(width_)};
    record_->loPlane = 0;
    record_->hiPlane = int16_t(channels_ - 1);
    record_->colBytes = int16_t(channels_);
    record_->planeBytes = 1;
    record_->rowBytes = int32_t(rowBytes());
    record_->data = band_.get();
    if (record_->advanceState() != noErr) throw errGeneric;
    bandTop_ = top;
  }

  FormatRecord* record_;
  int32_t width_;
  int32_t height_;
  int channels_;
  HeapBlock band_;
  int32_t bandTop_ = -bandRows;
};

// True when every pixel of an RGB document has equal red, green and blue.
bool isGrayThroughout(HostBands& bands) {
  for (int32_t y = 0; y < bands.height(); y++) {
    const uint8_t* pixel = bands.row(y);
    for (int32_t x = 0; x < bands.width(); x++, pixel += 3)
      if (pixel[0] != pixel[1] || pixel[0] != pixel[2]) return false;
  }
  return true;
}

// Rows for the compressor: as the host holds them, or for an RGB document
// that is gray throughout, every third byte.
class BandRows : public RowSupplier {
 public:
  BandRows(HostBands& bands, bool grayFromRgb)
      : bands_(bands), grayFromRgb_(grayFromRgb), grayRow_(grayFromRgb ? bands.width() : 0) {}
  const uint8_t* nextRow() override {
    const uint8_t* row = bands_.row(next_++);
    if (!grayFromRgb_) return row;
    for (int32_t x = 0; x < bands_.width(); x++) grayRow_.get()[x] = row[3 * x];
    return grayRow_.get();
  }

 private:
  HostBands& bands_;
  bool grayFromRgb_;
  HeapBlock grayRow_;
  int32_t next_ = 0;
};

}  // namespace

CompressionSettings storedSettingsForWrite(const FormatRecord* record,
                                           const StoredOptions* options) {
  // The settings as WriteStart's setters would leave them in a new job.
  return clampedSettings(storedSettings(reinterpret_cast<const uint8_t*>(options)),
                         hasMaskPlane(record));
}

bool writeStoredSettingsInBands(PluginGlobals* globals, const StoredOptions* options) {
  FormatRecord* record = globals->record();
  const CompressionSettings settings = storedSettingsForWrite(record, options);
  const bool document =
      record->imageMode == plugInModeRGBColor || record->imageMode == plugInModeGrayScale;
  if (options->needsDialog || !document || !canWriteInBands(settings) || record->imageSize.h <= 0 ||
      record->imageSize.v <= 0)
    return false;
  HostBands bands(record);
  const bool grayFromRgb = bands.channels() == 3 && isGrayThroughout(bands);
  BandRows rows(bands, grayFromRgb);
  writeInBands(settings, documentMetadata(globals, options), uint32_t(bands.width()),
               uint32_t(bands.height()), bands.channels() == 3 && !grayFromRgb ? 3 : 1,
               record->dataFork, rows);
  return true;
}

bool writeKeptStreamIfBandsMatch(PluginGlobals* globals, const FinishedStream& kept,
                                 const StoredOptions* options) {
  FormatRecord* record = globals->record();
  const CompressionSettings settings = storedSettingsForWrite(record, options);
  const bool document =
      record->imageMode == plugInModeRGBColor || record->imageMode == plugInModeGrayScale;
  if (options->needsDialog || !document || settings.smoothRegion != Both ||
      record->imageSize.h <= 0 || record->imageSize.v <= 0 ||
      !sameSettings(kept.settings(), settings))
    return false;
  const uint32_t width = uint32_t(record->imageSize.h), height = uint32_t(record->imageSize.v);
  if (kept.image.width != width || kept.image.height != height ||
      kept.image.metadata != metadataFingerprint(documentMetadata(globals, options)))
    return false;
  // The print is of RGB rows, a gray document's as the whole-image path
  // expands them. Whether the stream went in as gray follows from the pixels
  // that the print covers, and is not read again.
  HostBands bands(record);
  HeapBlock expanded(bands.channels() == 1 ? bufferSize(width, 3) : 0);
  RowFingerprint print(width, height);
  for (int32_t y = 0; y < bands.height(); y++) {
    const uint8_t* row = bands.row(y);
    if (bands.channels() == 1) {
      for (uint32_t x = 0; x < width; x++)
        expanded.get()[3 * x] = expanded.get()[3 * x + 1] = expanded.get()[3 * x + 2] = row[x];
      row = expanded.get();
    }
    print.add(row);
  }
  if (print.value() != kept.image.fingerprint) return false;
  writeStreamToFile(record->dataFork, kept.data(), kept.size());
  return true;
}
