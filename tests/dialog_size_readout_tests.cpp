// The readout's arithmetic and texts: the first guess from the settings, the
// extrapolation from a run's counters, the exact size and the download time at
// each line speed.
#include <gtest/gtest.h>

#include <string>

#include "dialog/SizeReadout.h"

namespace {

// Builds the inputs of one table row. Settings that are not assigned here keep the defaults of
// ReadoutInputs, and a case that needs another quality or option changes the returned copy before
// it goes into the table.
ReadoutInputs inputsFor(uint32_t rawSize, uint32_t written, uint32_t consumed, int32_t speed) {
  ReadoutInputs inputs;
  inputs.rawSize = rawSize;
  inputs.bytesWritten = written;
  inputs.bytesConsumed = consumed;
  inputs.speedIndex = speed;
  // Huffman optimisation is switched off explicitly, so the expected guesses don't depend on its
  // default; the "better" case turns it on again.
  inputs.settings.optimizeHuffman = 0;
  return inputs;
}

TEST(SizeReadout, TextsForTheSettingsAndCounters) {
  struct Case {
    const char* what;
    ReadoutInputs inputs;
    bool final;
    // The seconds are bytes * 8 / (kbps * 1000), rounded to nearest: 100000 bytes at 56 kbps give
    // 14.28, shown as 14, while 3500 bytes give exactly 0.5, shown as 1. Speed index 1 is the
    // unlimited line and gives 0 seconds.
    const char* statusLine;
    // Up to 1024 the size is shown in bytes; above that it is whole kilobytes rounded down, so
    // 2047 gives "1 K" and 100000 (97.66 K) gives "97 K".
    const char* finalSize;
  };
  // 30300 is 101 x 100 pixels at 3 bytes each.
  ReadoutInputs better = inputsFor(30300, 0, 0, 3);
  better.settings.betterImage = 1;
  better.settings.optimizeHuffman = 1;
  ReadoutInputs quality100 = inputsFor(30300, 0, 0, 3);
  quality100.settings.quality = 100;
  // Eight megapixels, half fed, with several megabytes counted: the products
  // need 64 bits.
  const uint32_t bigRaw = 3 * 4096 * 2048;
  // An estimate scales the bytes written by rawSize / bytesConsumed: 300 * 30300 / 10100 = 900.
  // With nothing consumed there is no ratio to scale by, so the guess from the settings stands
  // even though 4096 bytes were counted. A final readout takes the counted bytes as they are, and
  // falls back to the guess of 656 when the count is 0.
  const Case cases[] = {
      {"first guess, 101 x 100 at quality 50", inputsFor(30300, 0, 0, 3), false,
       "Estimated File Size:  656 bytes", ""},
      {"first guess with better image and Huffman", better, false,
       "Estimated File Size:  780 bytes", ""},
      {"first guess at quality 100", quality100, false, "Estimated File Size:  4378 bytes", ""},
      {"nothing consumed yet: still the guess", inputsFor(30300, 4096, 0, 3), false,
       "Estimated File Size:  656 bytes", ""},
      {"small count extrapolated exactly", inputsFor(30300, 300, 10100, 3), false,
       "Estimated File Size:  900 bytes", ""},
      {"large count in steps of 16", inputsFor(30300, 4096, 15150, 3), false,
       "Estimated File Size:  8192 bytes", ""},
      {"large image, no overflow", inputsFor(bigRaw, 3000000, bigRaw / 2, 3), false,
       "Estimated File Size:  6000000 bytes", ""},
      {"final 1024 bytes", inputsFor(30300, 1024, 30300, 1), true,
       "File Size:  1024 bytes - 0 seconds @ Unlimited kbps", "1024 Bytes"},
      {"final 1025 bytes", inputsFor(30300, 1025, 30300, 1), true,
       "File Size:  1025 bytes - 0 seconds @ Unlimited kbps", "1 K"},
      {"final 2047 bytes", inputsFor(30300, 2047, 30300, 1), true,
       "File Size:  2047 bytes - 0 seconds @ Unlimited kbps", "1 K"},
      {"100000 bytes at 56K", inputsFor(300000, 100000, 300000, 5), true,
       "File Size:  100000 bytes - 14 seconds @ 56 kbps", "97 K"},
      {"3500 bytes at 56K: a half second rounds up", inputsFor(300000, 3500, 300000, 5), true,
       "File Size:  3500 bytes - 1 seconds @ 56 kbps", "3 K"},
      {"T1", inputsFor(300000, 100000, 300000, 2), true,
       "File Size:  100000 bytes - 1 seconds @ 1540 kbps", "97 K"},
      {"9.6K", inputsFor(300000, 100000, 300000, 9), true,
       "File Size:  100000 bytes - 83 seconds @ 9.6 kbps", "97 K"},
      {"speed index 0 is the slowest", inputsFor(300000, 100000, 300000, 0), true,
       "File Size:  100000 bytes - 83 seconds @ 9.6 kbps", "97 K"},
      {"speed index 12 is the slowest", inputsFor(300000, 100000, 300000, 12), true,
       "File Size:  100000 bytes - 83 seconds @ 9.6 kbps", "97 K"},
      {"beyond 2 GB: no sign, no overflow", inputsFor(bigRaw, 3000000000u, bigRaw, 5), true,
       "File Size:  3000000000 bytes - 428571 seconds @ 56 kbps", "2929687 K"},
      {"final with nothing counted: the guess", inputsFor(30300, 0, 0, 1), true,
       "File Size:  656 bytes - 0 seconds @ Unlimited kbps", "656 Bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadoutTexts texts = readoutTexts(c.inputs, c.final);
    EXPECT_STREQ(texts.statusLine, c.statusLine);
    EXPECT_STREQ(texts.finalSize, c.finalSize);
  }
}

TEST(SizeReadout, RawSizeInKilobytes) {
  // Raw sizes are also cut to whole kilobytes, but never below 1K: 0 still reads "1K", and 30300
  // (29.59 K) reads "29K". UINT32_MAX shows that nothing is added before the division, which would
  // wrap around.
  const struct {
    uint32_t rawSize;
    const char* text;
  } cases[] = {{0, "1K"}, {1024, "1K"}, {1025, "1K"}, {30300, "29K"}, {UINT32_MAX, "4194303K"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rawSize);
    char text[16];
    formatRawSize(text, sizeof text, c.rawSize);
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
