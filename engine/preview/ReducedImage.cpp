#include "engine/preview/ReducedImage.h"

#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include <vector>

#include "engine/codec/CodecErrors.h"
#include "engine/preview/ScanSelection.h"
#include "support/ErrorCodes.h"

namespace {

uint32_t dividedUp(uint32_t side, uint32_t by) { return side / by + (side % by ? 1 : 0); }

// The smooth reduction, fed one source row at a time. Coordinates are counted
// in parts: a source pixel is `to` parts wide, an output pixel `from` parts,
// so every overlap is a whole number of parts and each output pixel's weights
// add up to from × from (horizontally × vertically).
class AreaReducer {
 public:
  AreaReducer(uint32_t fromWidth, uint32_t fromHeight, ReducedImage& out)
      : fromWidth_(fromWidth),
        fromHeight_(fromHeight),
        out_(out),
        across_(size_t(out.width()) * 3),
        current_(size_t(out.width()) * 3),
        next_(size_t(out.width()) * 3) {}

  void addRow(const uint8_t* rgb) {
    reduceAcross(rgb);
    // The source row covers parts [y × toH, (y + 1) × toH) of the height.
    const uint64_t toHeight = out_.height();
    const uint64_t start = uint64_t(sourceRow_) * toHeight, end = start + toHeight;
    const uint64_t rowEnd = uint64_t(outRow_ + 1) * fromHeight_;
    if (end <= rowEnd) {
      accumulate(current_, end - start);
    } else {
      accumulate(current_, rowEnd - start);
      accumulate(next_, end - rowEnd);
    }
    sourceRow_++;
    if (end >= rowEnd) emitRow();
  }

 private:
  void reduceAcross(const uint8_t* rgb) {
    const uint64_t toWidth = out_.width();
    uint32_t x = 0;
    for (uint32_t column = 0; column < out_.width(); column++) {
      const uint64_t start = uint64_t(column) * fromWidth_, end = start + fromWidth_;
      uint64_t sums[3] = {0, 0, 0};
      for (; x < fromWidth_; x++) {
        const uint64_t pixelStart = uint64_t(x) * toWidth, pixelEnd = pixelStart + toWidth;
        const uint64_t from = pixelStart > start ? pixelStart : start;
        const uint64_t to = pixelEnd < end ? pixelEnd : end;
        for (int c = 0; c < 3; c++) sums[c] += (to - from) * rgb[x * 3 + c];
        if (pixelEnd > end) break;  // this pixel reaches into the next column
        if (pixelEnd == end) {
          x++;
          break;
        }
      }
      for (int c = 0; c < 3; c++) across_[column * 3 + c] = sums[c];
    }
  }

  void accumulate(std::vector<uint64_t>& row, uint64_t weight) {
    for (size_t i = 0; i < row.size(); i++) row[i] += across_[i] * weight;
  }

  void emitRow() {
    const uint64_t total = uint64_t(fromWidth_) * fromHeight_;
    uint8_t* target = out_.row(outRow_);
    for (size_t i = 0; i < current_.size(); i++) {
      target[i] = uint8_t((current_[i] + total / 2) / total);
    }
    current_.swap(next_);
    for (uint64_t& sum : next_) sum = 0;
    outRow_++;
  }

  uint32_t fromWidth_;
  uint32_t fromHeight_;
  ReducedImage& out_;
  std::vector<uint64_t> across_;
  std::vector<uint64_t> current_;
  std::vector<uint64_t> next_;
  uint32_t sourceRow_ = 0;
  uint32_t outRow_ = 0;
};

// The source's first step: the mean of each d × d block (fewer pixels at the
// right and bottom edge), as the library's scaled decoding reduces the blocks
// of a stream.
void averageBlockRow(const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t rows,
                     uint32_t by, uint8_t* out) {
  for (uint32_t x0 = 0, column = 0; x0 < width; x0 += by, column++) {
    const uint32_t columns = width - x0 < by ? width - x0 : by;
    uint32_t sums[3] = {0, 0, 0};
    for (uint32_t y = 0; y < rows; y++) {
      const uint8_t* p = pixels + ptrdiff_t(y) * rowBytes + size_t(x0) * 3;
      for (uint32_t x = 0; x < columns; x++, p += 3) {
        sums[0] += p[0], sums[1] += p[1], sums[2] += p[2];
      }
    }
    const uint32_t count = columns * rows;
    for (int c = 0; c < 3; c++) out[column * 3 + c] = uint8_t((sums[c] + count / 2) / count);
  }
}

void checkTarget(uint32_t width, uint32_t height, uint32_t targetWidth, uint32_t targetHeight) {
  if (targetWidth == 0 || targetHeight == 0 || targetWidth > width || targetHeight > height) {
    throw errParameter;
  }
}

std::vector<uint8_t> rowOf(size_t bytes) {
  try {
    return std::vector<uint8_t>(bytes);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}

}  // namespace

void ReducedImage::allocate(uint32_t width, uint32_t height) {
  const uint64_t size = uint64_t(width) * height * 3;
  if (size == 0 || size > SIZE_MAX) throw errNoMemory;
  auto* fresh = static_cast<uint8_t*>(malloc(size_t(size)));
  if (!fresh) throw errNoMemory;
  clear();
  bytes_ = fresh;
  width_ = width;
  height_ = height;
}

void ReducedImage::clear() {
  free(bytes_);
  bytes_ = nullptr;
  width_ = height_ = 0;
}

void ReducedImage::take(ReducedImage& other) {
  if (&other == this) return;
  clear();
  bytes_ = other.bytes_;
  width_ = other.width_;
  height_ = other.height_;
  other.bytes_ = nullptr;
  other.width_ = other.height_ = 0;
}

uint32_t blockReduction(uint32_t width, uint32_t height, uint32_t targetWidth,
                        uint32_t targetHeight) {
  uint32_t by = 8;
  while (by > 1 && (dividedUp(width, by) < targetWidth || dividedUp(height, by) < targetHeight)) {
    by /= 2;
  }
  return by;
}

namespace {

// The library's own scaled decoding: scale_num / scale_denom of 1/2, 1/4 and
// 1/8 reduce each block in the inverse transform, far cheaper than decoding
// at actual size. Block smoothing only guesses coefficients that no scan has
// delivered; it is off where scans were left out on purpose.
void decodeScaled(const uint8_t* data, size_t size, uint32_t targetWidth, uint32_t targetHeight,
                  bool smoothing, ReducedImage& out) {
  Decompressor decoder;
  jpeg_decompress_struct* cinfo = decoder.get();
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  checkTarget(cinfo->image_width, cinfo->image_height, targetWidth, targetHeight);
  cinfo->scale_num = 1;
  cinfo->scale_denom =
      blockReduction(cinfo->image_width, cinfo->image_height, targetWidth, targetHeight);
  cinfo->out_color_space = JCS_RGB;
  cinfo->do_block_smoothing = smoothing ? TRUE : FALSE;
  jpeg_start_decompress(cinfo);
  std::vector<uint8_t> row = rowOf(size_t(cinfo->output_width) * 3);
  out.allocate(targetWidth, targetHeight);
  AreaReducer reducer(cinfo->output_width, cinfo->output_height, out);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(cinfo, rows, 1);
    reducer.addRow(row.data());
  }
  jpeg_finish_decompress(cinfo);
}

// Fills `used` with the progressive stream less the AC scans of every
// component that the scaled decoding reduces to one pixel a block (its 1 × 1
// inverse transform reads only the DC coefficient, jidctred.c), so that both
// decode to the same pixels; false where no scan can be left out.
bool leftOutUnusedScans(const uint8_t* data, size_t size, uint32_t targetWidth,
                        uint32_t targetHeight, std::vector<uint8_t>& used) {
  Decompressor decoder;
  jpeg_decompress_struct* cinfo = decoder.get();
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  checkTarget(cinfo->image_width, cinfo->image_height, targetWidth, targetHeight);
  if (!cinfo->progressive_mode) return false;
  cinfo->scale_num = 1;
  cinfo->scale_denom =
      blockReduction(cinfo->image_width, cinfo->image_height, targetWidth, targetHeight);
  cinfo->out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(cinfo);
  int unused[MAX_COMPONENTS];
  size_t unusedCount = 0;
  for (int i = 0; i < cinfo->num_components && i < MAX_COMPONENTS; i++) {
    if (cinfo->comp_info[i].DCT_scaled_size == 1)
      unused[unusedCount++] = cinfo->comp_info[i].component_id;
  }
  return unusedCount > 0 && withoutAcScansOf(data, size, unused, unusedCount, used);
}

}  // namespace

void decodeReduced(const uint8_t* data, size_t size, uint32_t targetWidth, uint32_t targetHeight,
                   ReducedImage& out) {
  std::vector<uint8_t> used;
  if (leftOutUnusedScans(data, size, targetWidth, targetHeight, used)) {
    decodeScaled(used.data(), used.size(), targetWidth, targetHeight, false, out);
  } else {
    decodeScaled(data, size, targetWidth, targetHeight, true, out);
  }
}

void reduceSource(const uint8_t* pixels, int32_t rowBytes, uint32_t width, uint32_t height,
                  uint32_t targetWidth, uint32_t targetHeight, ReducedImage& out) {
  checkTarget(width, height, targetWidth, targetHeight);
  const uint32_t by = blockReduction(width, height, targetWidth, targetHeight);
  std::vector<uint8_t> row = rowOf(size_t(dividedUp(width, by)) * 3);
  out.allocate(targetWidth, targetHeight);
  AreaReducer reducer(dividedUp(width, by), dividedUp(height, by), out);
  for (uint32_t y = 0; y < height; y += by) {
    const uint32_t rows = height - y < by ? height - y : by;
    averageBlockRow(pixels + ptrdiff_t(y) * rowBytes, rowBytes, width, rows, by, row.data());
    reducer.addRow(row.data());
  }
}
