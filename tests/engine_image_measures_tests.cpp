// The measures' builds (portable, SSE2, AVX, fused AVX, AVX-512: every one
// this processor runs) against a plain reference written here: luma as the
// definition states it and each valid pixel's 11 × 11 Gaussian window summed
// directly in long double, no separable filter, no ring. The cases are where
// the fast paths' tails, cancellations and lanes could go wrong: flat 255
// areas, black against white, windows that only just fit, widths that are no
// multiple of any vector width, gray.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <vector>

#include "engine/measures/ImageMeasures.h"

namespace {

struct PixelPair {
  std::vector<uint8_t> source, decoded;  // rows of width × channels bytes
};

struct MeasureCase {
  const char* name;
  uint32_t width, height;
  int channels;
  // Sample i of row y, of the source and of the decoded image.
  std::function<uint8_t(uint32_t i, uint32_t y)> source, decoded;
};

// A deterministic scatter of bytes.
uint8_t noise(uint32_t i, uint32_t y, uint32_t seed) {
  uint32_t v = (i * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return uint8_t(v >> 24);
}

uint8_t clampByte(int value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

PixelPair pixelsOf(const MeasureCase& c) {
  PixelPair pair;
  for (uint32_t y = 0; y < c.height; y++)
    for (uint32_t i = 0; i < c.width * uint32_t(c.channels); i++) {
      pair.source.push_back(c.source(i, y));
      pair.decoded.push_back(c.decoded(i, y));
    }
  return pair;
}

std::vector<long double> lumaOf(const std::vector<uint8_t>& samples, int channels) {
  std::vector<long double> luma;
  for (size_t p = 0; p < samples.size(); p += size_t(channels))
    luma.push_back(channels == 1
                       ? samples[p]
                       : 0.299L * samples[p] + 0.587L * samples[p + 1] + 0.114L * samples[p + 2]);
  return luma;
}

// The mean SSIM over the pixels whose window lies inside the image.
double referenceSsim(const MeasureCase& c, const PixelPair& pair) {
  const std::vector<long double> x = lumaOf(pair.source, c.channels);
  const std::vector<long double> y = lumaOf(pair.decoded, c.channels);
  long double weights[11], total = 0;
  for (int k = 0; k < 11; k++) total += weights[k] = expl(-0.5L * (k - 5) * (k - 5) / 2.25L);
  const long double c1 = 6.5025L, c2 = 58.5225L;
  long double sum = 0;
  for (uint32_t row = 5; row + 5 < c.height; row++) {
    for (uint32_t col = 5; col + 5 < c.width; col++) {
      long double mx = 0, my = 0, xx = 0, yy = 0, xy = 0;
      for (int i = 0; i < 11; i++)
        for (int j = 0; j < 11; j++) {
          const long double w = weights[i] * weights[j] / (total * total);
          const size_t at = size_t(row + i - 5) * c.width + col + j - 5;
          mx += w * x[at], my += w * y[at];
          xx += w * x[at] * x[at], yy += w * y[at] * y[at], xy += w * x[at] * y[at];
        }
      const long double vx = xx - mx * mx, vy = yy - my * my, vxy = xy - mx * my;
      sum += (2 * mx * my + c1) * (2 * vxy + c2) / ((mx * mx + my * my + c1) * (vx + vy + c2));
    }
  }
  return double(sum / ((c.width - 10) * (c.height - 10)));
}

double referencePsnr(const PixelPair& pair) {
  double squared = 0;
  for (size_t i = 0; i < pair.source.size(); i++) {
    const double d = double(pair.source[i]) - double(pair.decoded[i]);
    squared += d * d;
  }
  return squared == 0 ? INFINITY : 10 * log10(255.0 * 255.0 * pair.source.size() / squared);
}

const MeasureCase cases[] = {
    {"flat 255 against itself", 23, 17, 3, [](uint32_t, uint32_t) { return uint8_t(255); },
     [](uint32_t, uint32_t) { return uint8_t(255); }},
    {"flat 255 against 255 less a little noise", 29, 19, 3,
     [](uint32_t, uint32_t) { return uint8_t(255); },
     [](uint32_t i, uint32_t y) { return uint8_t(255 - noise(i, y, 1) % 4); }},
    {"flat 255 against flat 0", 19, 13, 3, [](uint32_t, uint32_t) { return uint8_t(255); },
     [](uint32_t, uint32_t) { return uint8_t(0); }},
    {"black and white checks against their inverse", 37, 21, 3,
     [](uint32_t i, uint32_t y) { return uint8_t(((i / 3 + y) & 1) * 255); },
     [](uint32_t i, uint32_t y) { return uint8_t(255 - ((i / 3 + y) & 1) * 255); }},
    {"black and white noise against its neighbour", 33, 25, 3,
     [](uint32_t i, uint32_t y) { return uint8_t(noise(i, y, 2) & 128 ? 255 : 0); },
     [](uint32_t i, uint32_t y) { return uint8_t(noise(i + 3, y, 2) & 128 ? 255 : 0); }},
    {"11 x 11: a single window", 11, 11, 3, [](uint32_t i, uint32_t y) { return noise(i, y, 3); },
     [](uint32_t i, uint32_t y) { return clampByte(noise(i, y, 3) + noise(i, y, 4) % 21 - 10); }},
    {"12 x 11: two windows", 12, 11, 3, [](uint32_t i, uint32_t y) { return noise(i, y, 5); },
     [](uint32_t i, uint32_t y) { return clampByte(noise(i, y, 5) - noise(i, y, 6) % 9); }},
    {"11 x 12", 11, 12, 3, [](uint32_t i, uint32_t y) { return noise(i, y, 7); },
     [](uint32_t i, uint32_t y) { return clampByte(noise(i, y, 7) + 5); }},
    {"29 wide: 19 valid columns, a tail for every lane width", 29, 14, 3,
     [](uint32_t i, uint32_t y) { return uint8_t(i * 5 + y * 3); },
     [](uint32_t i, uint32_t y) {
       return clampByte(uint8_t(i * 5 + y * 3) + noise(i, y, 8) % 31 - 15);
     }},
    {"gray, width 26", 26, 16, 1, [](uint32_t i, uint32_t y) { return uint8_t(i * 9 ^ y * 7); },
     [](uint32_t i, uint32_t y) { return clampByte((i * 9 ^ y * 7) + noise(i, y, 9) % 7 - 3); }},
    {"gray, 11 x 11, 255 against 0 and 255", 11, 11, 1,
     [](uint32_t, uint32_t) { return uint8_t(255); },
     [](uint32_t i, uint32_t y) { return uint8_t((i + y) % 2 ? 255 : 0); }},
};

const MeasureBuild builds[] = {MeasureBuild::portable, MeasureBuild::sse2, MeasureBuild::avx,
                               MeasureBuild::fma, MeasureBuild::avx512};
const char* const buildNames[] = {"portable", "SSE2", "AVX", "AVX with FMA", "AVX-512"};

// Every build against the direct reference. The bound: each filtered value is
// a double sum of up to 2 × 255² = 130050 rounded in about 25 steps (2 × 11
// taps and the products), so a variance, a difference of two of them, is off
// by at most about 25 × 2^-53 × 130050 × 2 < 1e-9; the SSIM's sensitivity
// to a variance is at most 1 / C2 (58.5), and to the means less than that:
// under 2e-11 a pixel, and so for the mean. 1e-10 leaves room and still
// fails for any lost or doubled column, row or lane.
TEST(ImageMeasures, EveryBuildMatchesTheDirectWindowOnHardCases) {
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelPair pair = pixelsOf(c);
    const double expectedSsim = referenceSsim(c, pair);
    const double expectedPsnr = referencePsnr(pair);
    for (size_t b = 0; b < sizeof builds / sizeof builds[0]; b++) {
      if (!ImageMeasures::runs(builds[b])) continue;
      SCOPED_TRACE(buildNames[b]);
      ImageMeasures measures(c.width, c.height, c.channels, builds[b]);
      const size_t rowBytes = size_t(c.width) * c.channels;
      for (uint32_t y = 0; y < c.height; y++)
        measures.addRow(pair.source.data() + y * rowBytes, pair.decoded.data() + y * rowBytes);
      EXPECT_NEAR(measures.ssim(), expectedSsim, 1e-10);
      if (isinf(expectedPsnr))
        EXPECT_TRUE(isinf(measures.psnr()));
      else
        EXPECT_NEAR(measures.psnr(), expectedPsnr, 1e-12);
    }
  }
}

}  // namespace
