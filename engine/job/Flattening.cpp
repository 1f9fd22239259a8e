// The document laid over a solid colour before it is compressed, since a JPEG
// file keeps no transparency: the same pixels as the host program's
// --background gives the module, so that the dialog's choice writes the file
// that a batch save of the flattened document writes.
#include <stdlib.h>
#include <string.h>

#include "engine/job/CompressionJob.h"
#include "engine/kernels/FlattenRow.h"

void CompressionJob::setBackground(uint8_t choice, bool reversible) {
  choice = validBackground(choice);
  if (!documentMask_) documentMask_ = mask;
  if (!documentMask_ || choice == background || !hasRowLayout() || maskRowBytes <= 0 ||
      uint32_t(maskRowBytes) < width)
    return;
  // Pixels flattened without their copy cannot be flattened again.
  if (background != keepColoursUnder && !documentColours_) return;
  const size_t rowLength = size_t(width) * 3;
  if (reversible && !documentColours_) {
    documentColours_.allocate(size_t(height) * rowLength);
    for (uint32_t y = 0; y < height; y++)
      memcpy(documentColours_.get() + y * rowLength, pixels + size_t(y) * size_t(rowBytes),
             rowLength);
  }
  // Neither the dialog's worker nor its last stream may see the change.
  stopRun();
  completed_.reset();
  uint8_t under[3];
  const BackgroundColour& colour = backgroundColour(choice);
  if (grayDocument) {
    grayBackground(colour.rgb, under);
  } else {
    memcpy(under, colour.rgb, 3);
  }
  for (uint32_t y = 0; y < height; y++) {
    uint8_t* row = pixels + size_t(y) * size_t(rowBytes);
    const uint8_t* own = documentColours_ ? documentColours_.get() + y * rowLength : row;
    if (choice == keepColoursUnder) {
      memcpy(row, own, rowLength);
    } else {
      flattenRow(own, documentMask_ + size_t(y) * size_t(maskRowBytes), width, under, row);
    }
  }
  background = choice;
  mask = choice == keepColoursUnder ? documentMask_ : nullptr;
  if (!mask) current.smoothRegion = Both;
  gray = isGrayImage();
  // The smoothing caches were made from the other pixels.
  free(blurred.release());
  smoothedStale = 1;
  requestRun();
}
