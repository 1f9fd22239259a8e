#include "dialog/SizeReadout.h"

#include <stdio.h>

namespace {

const LineSpeed lineSpeeds[lineSpeedCount] = {
    {"Unlimited", "Unlimited", 0}, {"T1", "1540", 1540000},  {"256K", "256", 256000},
    {"128K", "128", 128000},       {"56K", "56", 56000},     {"28.8K", "28.8", 28800},
    {"19.2K", "19.2", 19200},      {"14.4K", "14.4", 14400}, {"9.6K", "9.6", 9600},
};

// How many times smaller than the raw image a file of this quality tends to be.
uint32_t qualityDivisor(uint8_t quality) {
  if (quality >= 100) return 7;
  if (quality == 99) return 9;
  if (quality == 98) return 10;
  if (quality >= 96) return 11;
  if (quality >= 94) return 14;
  if (quality >= 85) return 20;
  if (quality >= 60) return 30;
  if (quality >= 44) return 50;
  if (quality >= 24) return 70;
  return 100;
}

// Truncation toward zero, as the guess's factors are meant to be applied.
uint32_t scaled(uint32_t size, double factor) { return static_cast<uint32_t>(size * factor); }

uint32_t clampedToSize(uint64_t size) { return size > UINT32_MAX ? UINT32_MAX : uint32_t(size); }

uint32_t extrapolatedSize(const ReadoutInputs& in) {
  const uint64_t fixed = in.fixedBytes < in.bytesWritten ? in.fixedBytes : in.bytesWritten;
  const uint64_t written = in.bytesWritten - fixed;
  const uint64_t raw = in.rawSize;
  if (written <= 400 || raw <= 400) return clampedToSize(written * raw / in.bytesConsumed + fixed);
  // Past 400 bytes the estimate is formed from quarters and moves in steps of
  // 16 bytes, which keeps the line from flickering at every buffer.
  return clampedToSize((written / 4) * (raw / 4) / in.bytesConsumed * 16 + fixed);
}

}  // namespace

const LineSpeed& lineSpeed(int32_t speedIndex) {
  if (speedIndex < firstSpeedIndex || speedIndex >= lineSpeedCount) {
    return lineSpeeds[lineSpeedCount - 1];
  }
  return lineSpeeds[speedIndex - firstSpeedIndex];
}

uint32_t firstGuessSize(uint32_t rawSize, const CompressionSettings& settings) {
  uint32_t size = rawSize / qualityDivisor(settings.quality) + 50;
  if (settings.betterImage) size = scaled(size, 1.4);
  if (!settings.betterImage && settings.sampling422) size = scaled(size, 1.2);
  if (settings.optimizeHuffman) size = scaled(size, 0.85);
  return size;
}

uint32_t readoutSize(const ReadoutInputs& inputs, bool final) {
  if (!final && inputs.sampledSize != 0) {
    // The sample is compressed without the metadata blocks.
    return clampedToSize(uint64_t(inputs.sampledSize) + inputs.fixedBytes);
  }
  if (inputs.bytesWritten == 0 || inputs.bytesConsumed == 0) {
    return clampedToSize(uint64_t(firstGuessSize(inputs.rawSize, inputs.settings)) +
                         inputs.fixedBytes);
  }
  return final ? inputs.bytesWritten : extrapolatedSize(inputs);
}

uint32_t downloadSeconds(uint32_t size, int32_t speedIndex) {
  const uint64_t bitsPerSecond = lineSpeed(speedIndex).bitsPerSecond;
  if (bitsPerSecond == 0) return 0;
  return clampedToSize((bitsPerSecond / 2 + uint64_t(size) * 8) / bitsPerSecond);
}

// Sizes are unsigned: a file beyond 2 GB must not read as a negative number.
ReadoutTexts readoutTexts(const ReadoutInputs& inputs, bool final) {
  ReadoutTexts texts = {};
  const uint32_t size = readoutSize(inputs, final);
  if (!final) {
    snprintf(texts.statusLine, sizeof texts.statusLine, "Estimated File Size:  %u bytes",
             unsigned(size));
    return texts;
  }
  if (size <= 1024) {
    snprintf(texts.finalSize, sizeof texts.finalSize, "%u Bytes", unsigned(size));
  } else {
    snprintf(texts.finalSize, sizeof texts.finalSize, "%u K", unsigned(size / 1024));
  }
  snprintf(texts.statusLine, sizeof texts.statusLine, "File Size:  %u bytes - %u seconds @ %s kbps",
           unsigned(size), unsigned(downloadSeconds(size, inputs.speedIndex)),
           lineSpeed(inputs.speedIndex).statusText);
  return texts;
}

void formatRawSize(char* text, size_t capacity, uint32_t rawSize) {
  snprintf(text, capacity, "%uK", unsigned(rawSize <= 1024 ? 1 : rawSize >> 10));
}
