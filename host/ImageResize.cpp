#include "host/ImageResize.h"

#include <math.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr double lobes = 3;
constexpr double pi = 3.14159265358979323846;
// The linear-light values back to sRGB: 65,536 steps keep the darkest
// levels, where the curve is steepest (12.92 × 255 levels per unit), within
// a twentieth of a level.
constexpr int encodeSteps = 65535;

double sinc(double x) {
  if (x == 0) return 1;
  x *= pi;
  return sin(x) / x;
}

double lanczos(double x) {
  x = fabs(x);
  return x < lobes ? sinc(x) * sinc(x / lobes) : 0;
}

// For every output sample along one axis: the first input sample it takes,
// how many, and their weights (`stride` apart, the rest zero).
struct AxisWeights {
  int stride = 0;
  int widest = 0;
  std::vector<int32_t> first;
  std::vector<int32_t> count;
  std::vector<float> weights;
};

// The filter stretched by the shrink factor, its samples at the input
// pixels' centres, the part past an edge dropped and the rest scaled to sum 1
// (ImageMagick's resize does the same).
AxisWeights axisWeights(int32_t in, int32_t out) {
  const double scale = double(out) / double(in);
  const double support = lobes / scale;
  AxisWeights axis;
  axis.stride = int(ceil(2 * support)) + 2;
  axis.first.resize(size_t(out));
  axis.count.resize(size_t(out));
  axis.weights.assign(size_t(out) * size_t(axis.stride), 0.0f);
  std::vector<double> row(size_t(axis.stride));
  for (int32_t i = 0; i < out; i++) {
    const double center = (i + 0.5) / scale;
    const int32_t start = std::max<int32_t>(0, int32_t(center - support + 0.5));
    const int32_t stop = std::min<int32_t>(in, int32_t(center + support + 0.5));
    const int n = std::min(int(stop - start), axis.stride);
    double sum = 0;
    for (int k = 0; k < n; k++) {
      row[size_t(k)] = lanczos((start + k - center + 0.5) * scale);
      sum += row[size_t(k)];
    }
    float* weights = &axis.weights[size_t(i) * size_t(axis.stride)];
    for (int k = 0; k < n; k++) weights[k] = float(row[size_t(k)] / sum);
    axis.first[size_t(i)] = start;
    axis.count[size_t(i)] = n;
    axis.widest = std::max(axis.widest, n);
  }
  return axis;
}

// How the samples of one document map to the floats the filter works on.
struct SampleRoles {
  int channels = 0;
  // Floats per pixel: the channels, then with an alpha channel the colours
  // once more, unweighted, for the pixels that come out wholly transparent.
  int floats = 0;
  int colours = 0;     // the sRGB-encoded channels first
  bool alpha = false;  // the channel after them weights them
  bool gamma = false;  // false for CMYK, whose ink values are resized as they are
};

struct Curves {
  float toLinear[256];
  std::vector<uint8_t> toSrgb;

  Curves() : toSrgb(size_t(encodeSteps) + 1) {
    for (int v = 0; v < 256; v++) {
      const double s = v / 255.0;
      toLinear[v] = float(s <= 0.04045 ? s / 12.92 : pow((s + 0.055) / 1.055, 2.4));
    }
    for (int i = 0; i <= encodeSteps; i++) {
      const double l = double(i) / encodeSteps;
      const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * pow(l, 1 / 2.4) - 0.055;
      toSrgb[size_t(i)] = uint8_t(std::min(255.0, std::max(0.0, s * 255 + 0.5)));
    }
  }
};

void rowToFloats(const uint8_t* in, int32_t width, const SampleRoles& roles, const Curves& curves,
                 float* out) {
  const int channels = roles.channels;
  for (int32_t x = 0; x < width; x++, in += channels, out += roles.floats) {
    const float alpha = roles.alpha ? in[roles.colours] * (1.0f / 255) : 1.0f;
    for (int c = 0; c < roles.colours; c++) {
      const float value = roles.gamma ? curves.toLinear[in[c]] : in[c] * (1.0f / 255);
      out[c] = value * alpha;
      if (roles.alpha) out[channels + c] = value;
    }
    for (int c = roles.colours; c < channels; c++) out[c] = in[c] * (1.0f / 255);
  }
}

float clamped(float value) { return value < 0 ? 0 : value > 1 ? 1 : value; }

void floatsToRow(const float* in, int32_t width, const SampleRoles& roles, const Curves& curves,
                 uint8_t* out) {
  const int channels = roles.channels;
  for (int32_t x = 0; x < width; x++, in += roles.floats, out += channels) {
    const float alpha = roles.alpha ? clamped(in[roles.colours]) : 1.0f;
    // Below half a level of alpha the pixel is stored wholly transparent, and
    // its weighted colour is the filter's ringing divided by almost nothing.
    const bool transparent = alpha * 255 < 0.5f;
    const float unweight = transparent ? 1 : 1 / alpha;
    const float* colour = transparent ? in + channels : in;
    for (int c = 0; c < roles.colours; c++) {
      const float value = clamped(colour[c] * unweight);
      out[c] = roles.gamma ? curves.toSrgb[size_t(value * encodeSteps + 0.5f)]
                           : uint8_t(value * 255 + 0.5f);
    }
    for (int c = roles.colours; c < channels; c++) out[c] = uint8_t(clamped(in[c]) * 255 + 0.5f);
  }
}

// One row across: each output pixel the weighted sum of its input pixels.
// The channel count is a template parameter for the common layouts, so that
// the per-channel sums stay in registers.
template <int C>
void horizontalFixed(const float* in, const AxisWeights& axis, float* out) {
  const size_t outWidth = axis.first.size();
  for (size_t x = 0; x < outWidth; x++, out += C) {
    const float* weights = &axis.weights[x * size_t(axis.stride)];
    const float* pixel = in + size_t(axis.first[x]) * C;
    float sum[C] = {};
    for (int k = 0; k < axis.count[x]; k++, pixel += C)
      for (int c = 0; c < C; c++) sum[c] += weights[k] * pixel[c];
    for (int c = 0; c < C; c++) out[c] = sum[c];
  }
}

void horizontalAny(const float* in, const AxisWeights& axis, int channels, float* out) {
  const size_t outWidth = axis.first.size();
  for (size_t x = 0; x < outWidth; x++, out += channels) {
    const float* weights = &axis.weights[x * size_t(axis.stride)];
    const float* pixel = in + size_t(axis.first[x]) * size_t(channels);
    for (int c = 0; c < channels; c++) out[c] = 0;
    for (int k = 0; k < axis.count[x]; k++, pixel += channels)
      for (int c = 0; c < channels; c++) out[c] += weights[k] * pixel[c];
  }
}

void horizontal(const float* in, const AxisWeights& axis, int channels, float* out) {
  switch (channels) {
    case 1: return horizontalFixed<1>(in, axis, out);
    case 2: return horizontalFixed<2>(in, axis, out);
    case 3: return horizontalFixed<3>(in, axis, out);
    case 4: return horizontalFixed<4>(in, axis, out);
    default: return horizontalAny(in, axis, channels, out);
  }
}

// The rows resized across that the rows down still need: the last `rows`
// made, row r at slot r mod rows. The output rows' windows only move down,
// so a window never reaches back past them.
class RowRing {
 public:
  RowRing(int rows, size_t floats) : rows_(rows), floats_(floats), data_(size_t(rows) * floats) {}
  float* row(int32_t r) { return &data_[size_t(r % rows_) * floats_]; }

 private:
  int rows_;
  size_t floats_;
  std::vector<float> data_;
};

void resample(const Document& from, Document* to, const SampleRoles& roles) {
  static const Curves curves;
  const AxisWeights across = axisWeights(from.width(), to->width());
  const AxisWeights down = axisWeights(from.height(), to->height());
  const size_t rowFloats = size_t(to->width()) * size_t(roles.floats);
  std::vector<float> input(size_t(from.width()) * size_t(roles.floats));
  std::vector<float> sum(rowFloats);
  RowRing ring(down.widest, rowFloats);
  int32_t made = 0;
  for (int32_t y = 0; y < to->height(); y++) {
    const int32_t first = down.first[size_t(y)];
    const int32_t count = down.count[size_t(y)];
    for (; made < first + count; made++) {
      rowToFloats(from.pixel(0, made), from.width(), roles, curves, input.data());
      horizontal(input.data(), across, roles.floats, ring.row(made));
    }
    const float* weights = &down.weights[size_t(y) * size_t(down.stride)];
    float* out = sum.data();
    const float* row = ring.row(first);
    for (size_t i = 0; i < rowFloats; i++) out[i] = weights[0] * row[i];
    for (int32_t k = 1; k < count; k++) {
      const float weight = weights[k];
      row = ring.row(first + k);
      for (size_t i = 0; i < rowFloats; i++) out[i] += weight * row[i];
    }
    floatsToRow(out, to->width(), roles, curves, to->pixel(0, y));
  }
}

int32_t scaledSide(int32_t side, int32_t numerator, int32_t denominator) {
  const int64_t scaled = (int64_t(side) * numerator * 2 + denominator) / (int64_t(denominator) * 2);
  return int32_t(std::max<int64_t>(1, scaled));
}

}  // namespace

void shrunkSize(int32_t width, int32_t height, const ResizeBox& box, int32_t* newWidth,
                int32_t* newHeight) {
  *newWidth = width;
  *newHeight = height;
  const bool wide = box.width > 0 && width > box.width;
  const bool tall = box.height > 0 && height > box.height;
  if (!wide && !tall) return;
  // The tighter side meets the box: box.width / width against box.height / height.
  const bool widthMeets =
      wide && (!tall || int64_t(box.width) * height <= int64_t(box.height) * width);
  if (widthMeets) {
    *newWidth = box.width;
    *newHeight = scaledSide(height, box.width, width);
  } else {
    *newHeight = box.height;
    *newWidth = scaledSide(width, box.height, height);
  }
}

bool resizeDocument(Document* document, int32_t width, int32_t height, std::string* error) {
  if (width == document->width() && height == document->height()) return true;
  Document resized;
  if (!resized.create(width, height, document->mode(), document->channels(), error)) return false;
  SampleRoles roles;
  roles.channels = document->channels();
  roles.colours = colorChannelsOf(document->mode());
  roles.gamma = document->mode() != plugInModeCMYKColor;
  roles.alpha = roles.gamma && document->extraChannels() > 0;
  roles.floats = roles.channels + (roles.alpha ? roles.colours : 0);
  try {
    resample(*document, &resized, roles);
  } catch (const std::bad_alloc&) {
    *error = "not enough memory to resize the image";
    return false;
  }
  resized.revertInfo = std::move(document->revertInfo);
  resized.metadata = std::move(document->metadata);
  resized.path = std::move(document->path);
  resized.inkInverted = document->inkInverted;
  *document = std::move(resized);
  return true;
}
