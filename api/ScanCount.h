// Counting the scans of a JPEG stream from its bytes, without decoding: the
// library decodes every scan of a progressive file over the whole image, so a
// small file of empty scans costs minutes to decode but milliseconds to count.
// Shared by the module, which refuses such a file before decoding it, and our
// host, whose own check of a file's damage must not decode it either.
// Header-only and free of Win32; it reads only the bytes it is given.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Real progressive files carry about ten scans, unusual scripts a few dozen;
// 256 is four components with each of the 64 coefficients in a scan of its own,
// the finest split a script can make without successive approximation. The
// module refuses a file of more.
constexpr int largestScanCount = 256;

// Walks the markers as they come, in pieces of any size: a segment is skipped
// by its length, entropy-coded data byte by byte (0xFF 0x00 is a data byte,
// RST markers stay in the data), stray bytes between segments are passed
// over as the library passes over them. The count stops at the end of the
// image, at a stream that does not start as a JPEG or declares a segment
// shorter than its length field (the decoder then says what is wrong) or once
// it passes `mostScans`.
class JpegScanCounter {
 public:
  explicit JpegScanCounter(int mostScans) : mostScans_(mostScans) {}

  int scans() const { return scans_; }
  bool overLimit() const { return scans_ > mostScans_; }
  bool finished() const { return state_ == State::finished; }

  // Takes the next `count` bytes of the stream.
  void feed(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count && state_ != State::finished; i++) {
      if (state_ == State::skipping) {
        const size_t skipped = count - i < toSkip_ ? count - i : toSkip_;
        toSkip_ -= skipped;
        i += skipped - 1;
        if (toSkip_ == 0) state_ = afterSkip_;
        continue;
      }
      take(bytes[i]);
    }
  }

 private:
  enum class State : uint8_t {
    start,       // before SOI's 0xFF
    startCode,   // SOI's 0xD8
    marker,      // a marker's 0xFF, or stray bytes before it
    markerCode,  // the code after 0xFF
    lengthHigh,  // a segment's length
    lengthLow,
    skipping,   // a segment's contents
    entropy,    // a scan's coded data
    entropyFf,  // 0xFF in coded data
    finished,
  };

  void take(uint8_t byte) {
    switch (state_) {
      case State::start: state_ = byte == 0xFF ? State::startCode : State::finished; break;
      case State::startCode: state_ = byte == 0xD8 ? State::marker : State::finished; break;
      case State::marker:
        // The library passes over stray bytes before a marker (with a
        // warning); so does the count.
        if (byte == 0xFF) state_ = State::markerCode;
        break;
      case State::markerCode: takeMarker(byte); break;
      case State::lengthHigh:
        length_ = size_t(byte) << 8;
        state_ = State::lengthLow;
        break;
      case State::lengthLow:
        length_ |= byte;
        if (length_ < 2) {
          state_ = State::finished;
        } else {
          toSkip_ = length_ - 2;
          state_ = toSkip_ ? State::skipping : afterSkip_;
        }
        break;
      case State::entropy:
        if (byte == 0xFF) state_ = State::entropyFf;
        break;
      case State::entropyFf:
        if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) {
          state_ = State::entropy;
        } else if (byte != 0xFF) {
          takeMarker(byte);
        }
        break;
      case State::skipping:
      case State::finished: break;
    }
  }

  void takeMarker(uint8_t code) {
    if (code == 0xFF) return;  // fill
    if (code == 0xD9 || code == 0xD8 || code == 0x00) {
      state_ = State::finished;
      return;
    }
    if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
      state_ = State::marker;  // no length
      return;
    }
    if (code == 0xDA && ++scans_ > mostScans_) {
      state_ = State::finished;
      return;
    }
    afterSkip_ = code == 0xDA ? State::entropy : State::marker;
    state_ = State::lengthHigh;
  }

  int mostScans_;
  int scans_ = 0;
  State state_ = State::start;
  State afterSkip_ = State::marker;
  size_t length_ = 0;
  size_t toSkip_ = 0;
};
