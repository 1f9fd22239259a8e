// The file a CompressionJob's save writes for a test image: what sizing tests
// compare their measured sizes and streams with, byte for byte.
#pragma once

#include <stdint.h>

#include <vector>

#include "engine/metadata/MetadataMarkers.h"
#include "engine/settings/CompressionSettings.h"
#include "helpers/TestImage.h"

// The image's mask, if it has one, goes to the job too.
std::vector<uint8_t> jobSavedFile(TestImage& image, const CompressionSettings& settings,
                                  const MetadataToWrite& metadata = MetadataToWrite());
