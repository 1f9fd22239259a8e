// The module's own "Find" run straight on the engine over a document's pixels,
// for the tests that check another way to the same search against it: the
// host's find command, and "Find" pressed in the options dialog.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "engine/settings/CompressionSettings.h"
#include "host/Document.h"

struct EngineSearch {
  std::vector<std::pair<unsigned, uint32_t>> trials;  // quality and size, in order
  unsigned quality = 0;                               // the one it settles on

  // The size measured at a quality, 0 when it was not tried.
  uint32_t sizeAt(unsigned quality) const;
};

// The bisection over measuring runs of a job on the RGB document's pixels
// with these settings, for a target in bytes.
EngineSearch engineTargetSearch(Document& document, const CompressionSettings& settings,
                                uint32_t targetBytes);
