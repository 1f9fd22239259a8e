/*
 * Holds an image's description together with its samples, which are either a zeroed block the
 * document owns or rows read on demand through OutsideRows. create and describe choose between the
 * two; both release the old content first and apply the same limits, so a failed call leaves no
 * pixels and zero dimensions.
 */
#include "host/Document.h"

#include <stdlib.h>

#include <new>
#include <utility>

int colorChannelsOf(int16_t mode) {
  switch (mode) {
    case plugInModeGrayScale: return 1;
    case plugInModeRGBColor: return 3;
    case plugInModeCMYKColor: return 4;
    // Zero marks an unsupported mode, which acceptsDescription tests for.
    default: return 0;
  }
}

std::string modeName(int16_t mode) {
  switch (mode) {
    case plugInModeGrayScale: return "grayscale";
    case plugInModeRGBColor: return "RGB";
    case plugInModeCMYKColor: return "CMYK";
    default: return "mode " + std::to_string(mode);
  }
}

// The returned pointer refers to the shared buffer, so the next call may overwrite or move the
// rows. Null means that memory ran out or that read failed.
const uint8_t* OutsideRows::band(int32_t top, int32_t count, size_t rowBytes, std::string* error) {
  const size_t bytes = size_t(count) * rowBytes;
  // Grows to the largest band asked for and stays: a fresh block for every
  // band would be fresh pages for every band.
  if (band_.size() < bytes) {
    try {
      band_.resize(bytes);
    } catch (const std::bad_alloc&) {
      *error = "not enough memory for " + std::to_string(bytes) + " bytes of rows";
      return nullptr;
    }
  }
  return read(top, count, band_.data(), error) ? band_.data() : nullptr;
}

Document::~Document() { release(); }

// The assignment releases this object first, so samples_ must already be null here through its
// default initializer.
Document::Document(Document&& other) noexcept { *this = std::move(other); }

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    release();
    // The source gives up its block and its dimensions, so its destructor does not free samples
    // that now belong here.
    samples_ = std::exchange(other.samples_, nullptr);
    outside_ = std::move(other.outside_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    mode_ = std::exchange(other.mode_, 0);
    channels_ = std::exchange(other.channels_, 0);
    revertInfo = std::move(other.revertInfo);
    metadata = std::move(other.metadata);
    hRes = other.hRes;
    vRes = other.vRes;
    path = std::move(other.path);
    inkInverted = std::exchange(other.inkInverted, false);
  }
  return *this;
}

// Drops pixels and dimensions only; path, metadata, revertInfo and the resolutions keep their
// values.
void Document::release() {
  free(samples_);
  samples_ = nullptr;
  outside_.reset();
  width_ = height_ = channels_ = 0;
  mode_ = 0;
}

// *bytes is set only once mode, sides and channels have passed. Channels beyond the mode's own
// colours are allowed up to the maximum.
bool Document::acceptsDescription(int32_t width, int32_t height, int16_t mode, int channels,
                                  uint64_t* bytes, std::string* error) const {
  const int colorChannels = colorChannelsOf(mode);
  if (colorChannels == 0) {
    *error = "documents in " + modeName(mode) + " are not supported";
    return false;
  }
  if (width < 1 || height < 1 || width > maxDocumentSide || height > maxDocumentSide) {
    *error = "image size " + std::to_string(width) + " x " + std::to_string(height) +
             " is outside 1..32767";
    return false;
  }
  if (channels < colorChannels || channels > maxDocumentChannels) {
    *error = std::to_string(channels) + " channels do not fit a " + modeName(mode) + " document (" +
             std::to_string(colorChannels) + " to 24)";
    return false;
  }
  // At most 32767² × 24 samples: computed in 64 bits, refused when the address
  // space of this process cannot hold it.
  *bytes = uint64_t(width) * uint64_t(height) * uint64_t(channels);
  // Where size_t has 32 bits the limit is 2147483647, so 30000 x 30000 x 3 = 2700000000 bytes is
  // refused. This also holds for describe, which allocates nothing, and it lets byteCount multiply
  // in size_t without overflow.
  if (*bytes > SIZE_MAX / 2) {
    *error = "the image needs " + std::to_string(*bytes) + " bytes, more than this host can hold";
    return false;
  }
  return true;
}

bool Document::create(int32_t width, int32_t height, int16_t mode, int channels,
                      std::string* error) {
  release();
  uint64_t bytes = 0;
  if (!acceptsDescription(width, height, mode, channels, &bytes, error)) return false;
  // calloc matches the free in release, and every sample starts at 0.
  samples_ = static_cast<uint8_t*>(calloc(size_t(bytes), 1));
  if (!samples_) {
    *error = "not enough memory for " + std::to_string(bytes) + " bytes of pixels";
    return false;
  }
  width_ = width;
  height_ = height;
  mode_ = mode;
  channels_ = channels;
  return true;
}

bool Document::describe(int32_t width, int32_t height, int16_t mode, int channels,
                        std::unique_ptr<OutsideRows> rows, std::string* error) {
  release();
  uint64_t bytes = 0;
  if (!rows) {
    *error = "the document has no rows";
    return false;
  }
  if (!acceptsDescription(width, height, mode, channels, &bytes, error)) return false;
  // samples_ stays null from the release above, so such a document is read through its rows and
  // not through pixel().
  outside_ = std::move(rows);
  width_ = width;
  height_ = height;
  mode_ = mode;
  channels_ = channels;
  return true;
}

size_t Document::byteCount() const { return size_t(width_) * size_t(height_) * size_t(channels_); }

// Samples are interleaved by pixel, rows from the top without padding: in a document 10 wide with
// 3 channels, x 2 and y 1 give offset (10 + 2) * 3 = 36. Coordinates are not checked, and the
// document must have been made by create.
uint8_t* Document::pixel(int32_t x, int32_t y) {
  return samples_ + (size_t(y) * size_t(width_) + size_t(x)) * size_t(channels_);
}

const uint8_t* Document::pixel(int32_t x, int32_t y) const {
  return samples_ + (size_t(y) * size_t(width_) + size_t(x)) * size_t(channels_);
}
