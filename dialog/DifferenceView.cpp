#include "dialog/DifferenceView.h"

#include <string.h>

#include <new>

#include "support/ErrorCodes.h"

namespace {

// Four times: a quantisation step of 2 or 3 levels, the common loss at
// middling qualities, comes out as 8 to 12 levels off gray, which shows.
constexpr int gain = 4;

}  // namespace

uint8_t differenceSample(uint8_t jpeg, uint8_t original) {
  const int value = 128 + gain * (int(jpeg) - int(original));
  return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

void DifferencePicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const {
  if (!complete()) {
    memset(bgrx, 0, size_t(count) * 4);
    return;
  }
  try {
    originalRow_.resize(size_t(count) * 4);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
  jpeg_->readRow(x, y, count, bgrx);
  original_->readRow(x, y, count, originalRow_.data());
  for (size_t i = 0; i < size_t(count) * 4; i += 4) {
    for (size_t channel = 0; channel < 3; channel++)
      bgrx[i + channel] = differenceSample(bgrx[i + channel], originalRow_[i + channel]);
  }
}
