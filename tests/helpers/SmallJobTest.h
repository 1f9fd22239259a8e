// An 8 x 8 colour image with a mask of 128 everywhere, and jobs built on it
// with or without that mask: the fixture of the tests of the setters and of
// what they show.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/job/CompressionJob.h"
#include "helpers/TestImage.h"

class SmallJobTest : public testing::Test {
 protected:
  SmallJobTest() : image(colourImage(8, 8)) { addMask(image, 128); }

  std::unique_ptr<CompressionJob> makeJob(bool withMask = true) {
    return std::make_unique<CompressionJob>(image.width, image.height, image.pixels.data(),
                                            image.rowBytes, withMask ? image.mask.data() : nullptr,
                                            image.maskRowBytes);
  }

  TestImage image;
};

// Moves every one of the six settings away from its default.
inline void applyAllSix(CompressionJob& job) {
  job.setQuality(77);
  job.setSmoothing(33);
  job.setOptimizeHuffman(0);
  job.setBetterImage(1);
  job.setProgressive(1);
  job.setSmoothRegion(Fore);
}
