// The JPEG pane's difference view: where the compressed image departs from the
// original, amplified so that the blocks and the rings show. Each channel is
// 128 + 4 x (JPEG - original), clamped to 0..255: middle gray where nothing
// changed, lighter where the JPEG is brighter, darker where it is duller.
#pragma once

#include <stdint.h>

#include <vector>

#include "dialog/PreviewPane.h"

// The channel of the difference view for a JPEG sample over an original one.
uint8_t differenceSample(uint8_t jpeg, uint8_t original);

class DifferencePicture : public PanePicture {
 public:
  // Both stay the caller's and have the same size; null shows nothing.
  void compare(const PanePicture* jpeg, const PanePicture* original) {
    jpeg_ = jpeg;
    original_ = original;
  }
  bool complete() const { return jpeg_ && original_; }
  void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const override;

 private:
  const PanePicture* jpeg_ = nullptr;
  const PanePicture* original_ = nullptr;
  // One row of the original; the pane reads one row at a time.
  mutable std::vector<uint8_t> originalRow_;
};
