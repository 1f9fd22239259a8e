// The read side of the shell: ReadStart decodes the file that the host names
// whole (the engine's decoder), describes the image in the FormatRecord and
// points the host at it; the host copies the pixels when ReadStart returns,
// ReadContinue ends the transfer and ReadFinish frees the buffer.
#include <stdio.h>
#include <stdlib.h>

#include "api/HostApi.h"
#include "api/Owners.h"
#include "engine/reading/JpegDecoder.h"
#include "shell/DocumentMetadata.h"
#include "shell/FinishedStreamSave.h"
#include "shell/Handlers.h"
#include "shell/HostPixels.h"
#include "shell/LosslessOffer.h"

namespace {

// The host's size and rectangle fields are 16 bits wide.
constexpr uint32_t largestSide = 32767;

struct HostImageLayout {
  int16_t mode;
  int16_t planes;
};

HostImageLayout layoutFor(ColourModel model) {
  switch (model) {
    case ColourModel::Gray: return {plugInModeGrayScale, 1};
    case ColourModel::Rgb: return {plugInModeRGBColor, 3};
    case ColourModel::Cmyk: return {plugInModeCMYKColor, 4};
  }
  throw errUnsupportedVersion;
}

void describeImage(PluginGlobals* globals, const DecodedImage& image) {
  FormatRecord* record = globals->record();
  const HostImageLayout layout = layoutFor(image.model);
  const int16_t width = static_cast<int16_t>(image.width);
  const int16_t height = static_cast<int16_t>(image.height);
  record->depth = 8;
  record->imageSize = HostPoint{height, width};
  record->theRect = HostRect{0, 0, height, width};
  record->imageMode = layout.mode;
  record->planes = layout.planes;
  record->colBytes = layout.planes;
  record->loPlane = 0;
  record->hiPlane = static_cast<int16_t>(layout.planes - 1);
  record->planeBytes = 1;
  for (int16_t i = 0; i < 4; i++) record->planeMap[i] = i;
  // planes × width: the decoder's rows are packed just so.
  record->rowBytes = ComputeRowBytes(globals);
  globals->imageRowBytes = record->rowBytes;
  record->data = globals->imageBuffer;
}

// After noteOriginalSettings, which writes the byte that holds sampling422.
void noteFileProperties(StoredOptions* options, const DecodedImage& image) {
  options->betterImage = image.firstHSampling == 1 && image.firstVSampling == 1;
  if (image.halfWidthColour) options->originalFlags |= storedSampling422;
  options->progressive = image.progressive ? 1 : 0;
}

// Frees the decoder's metadata record once the host has its copy.
class HeapBlockOwner {
 public:
  explicit HeapBlockOwner(uint8_t* bytes) : bytes_(bytes) {}
  ~HeapBlockOwner() { free(bytes_); }
  HeapBlockOwner(const HeapBlockOwner&) = delete;
  HeapBlockOwner& operator=(const HeapBlockOwner&) = delete;

 private:
  uint8_t* bytes_;
};

void releaseImage(PluginGlobals* globals) {
  free(globals->imageBuffer);
  globals->imageBuffer = nullptr;
}

}  // namespace

void ReadStart(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  // A host may start another read without finishing the last one; the host
  // has taken that image's pixels when its ReadStart returned.
  releaseImage(globals);
  // A save whose write never came keeps nothing beyond the next read, and
  // the file read last is no longer the document's.
  dropFinishedStream(globals);
  forgetOpenedFile(globals);
  record->data = nullptr;
  EnsureStoredOptions(globals);
  StoredOptions* options = storedOptions(globals);
  options->needsDialog = 1;
  options->fromFile = 1;
  options->written = 0;
  // The document is the file as read, with every block it has: a choice to
  // drop some belonged to another document. A record that a host kept from
  // before byte 19 held choices may have anything there.
  options->savedChoices &= uint8_t(~(dropDescriptiveMetadata | dropColourProfile));

  OwnedFile file(fopen(record->fileSpec->path, "rb"));
  if (!file) throw errIO;
  // The decoder frees what it holds when it throws, so a failed read leaves
  // nothing behind, whether or not the host goes on to call ReadFinish.
  const DecodedImage image = decodeJpegImage(file.get(), largestSide);
  HeapBlockOwner metadata(image.metadata);
  globals->imageBuffer = image.pixels;
  describeImage(globals, image);
  noteOriginalSettings(storedOptions(globals), image);
  noteFileProperties(storedOptions(globals), image);
  deliverPrintResolution(record, image.density);
  deliverMetadata(globals, image);
  noteOpenedFile(globals, record->fileSpec->path, image);
}

void ReadContinue(PluginGlobals* globals) {
  FormatRecord* record = globals->record();
  record->data = nullptr;
  record->theRect = HostRect{0, 0, 0, 0};
}

void ReadFinish(PluginGlobals* globals) { releaseImage(globals); }

bool FilterFile(PluginGlobals*) { return true; }
