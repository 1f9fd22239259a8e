// A document as our host holds it: 8-bit samples of a grayscale, RGB or CMYK
// image followed by any number of extra channels (the first one is the alpha
// channel), stored interleaved: channel c of pixel (x, y) lies at
// (y × width + x) × channels + c.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "api/HostApi.h"

// The largest side of a document, the largest channel count a host offers.
constexpr int32_t maxDocumentSide = 32767;
constexpr int maxDocumentChannels = 24;

// Colour channels of a mode: 1 gray, 3 RGB, 4 CMYK; 0 for modes we do not hold.
int colorChannelsOf(int16_t mode);
// "grayscale", "RGB", "CMYK" or "mode N".
std::string modeName(int16_t mode);

// Rows of a document that stay where they are (a file) until a transfer asks
// for them, so that a batch holds a band of each file, not the whole image.
class OutsideRows {
 public:
  virtual ~OutsideRows() = default;
  // Reads `count` whole rows from row `top` into `into`, back to back, each
  // width × channels bytes. False with a reason when they cannot be had.
  virtual bool read(int32_t top, int32_t count, uint8_t* into, std::string* error) = 0;
  // The same rows in a buffer that this object keeps and reuses.
  const uint8_t* band(int32_t top, int32_t count, size_t rowBytes, std::string* error);

 private:
  std::vector<uint8_t> band_;
};

class Document {
 public:
  Document() = default;
  ~Document();
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Makes a zero-filled document. False (and the document left empty) when the
  // description is not one we hold or the memory is not there; `error` says why.
  bool create(int32_t width, int32_t height, int16_t mode, int channels, std::string* error);
  // Makes a document whose samples stay in `rows`: samples() is null and
  // transfers read the rows they need (host/PixelTransfer.h).
  bool describe(int32_t width, int32_t height, int16_t mode, int channels,
                std::unique_ptr<OutsideRows> rows, std::string* error);

  bool empty() const { return samples_ == nullptr && !outside_; }
  OutsideRows* outsideRows() const { return outside_.get(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int16_t mode() const { return mode_; }
  int channels() const { return channels_; }
  int extraChannels() const { return channels_ - colorChannelsOf(mode_); }
  size_t byteCount() const;

  uint8_t* samples() { return samples_; }
  const uint8_t* samples() const { return samples_; }
  uint8_t* pixel(int32_t x, int32_t y);
  const uint8_t* pixel(int32_t x, int32_t y) const;

  // The module's record that the host keeps with the document (revertInfo),
  // empty when the module has made none yet.
  std::vector<uint8_t> revertInfo;
  // The metadata blocks the module read from the document's file, in the
  // record layout of api/HostApi.h; empty when there are none.
  std::vector<uint8_t> metadata;
  // The print resolution, 16.16 pixels per inch across and down, as the
  // module reads and writes it (FormatRecord's imageHRes and imageVRes); 0
  // when none is known, which saves as none.
  int32_t hRes = 0;
  int32_t vRes = 0;
  // The file the document was opened from or last saved to.
  std::string path;
  // CMYK samples as a JPEG with Adobe's marker holds them, 0 = full ink; a
  // writer for other programs inverts them (0 = no ink).
  bool inkInverted = false;

 private:
  void release();
  bool acceptsDescription(int32_t width, int32_t height, int16_t mode, int channels,
                          uint64_t* bytes, std::string* error) const;

  uint8_t* samples_ = nullptr;
  std::unique_ptr<OutsideRows> outside_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int16_t mode_ = 0;
  int channels_ = 0;
};
