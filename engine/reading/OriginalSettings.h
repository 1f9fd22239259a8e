// What a document opened from a JPEG file knows of that file's own settings,
// for the options dialog's "Original" choice and for the host's notes.
#pragma once

#include <stdint.h>

#include "engine/settings/CompressionSettings.h"

struct OriginalSettings {
  bool known = false;  // the document was read from a JPEG file
  bool exact = false;  // its tables are the standard ones at settings.quality,
                       // or the smaller file's when settings.smallerFile
  uint8_t hSampling = 0;
  uint8_t vSampling = 0;
  // The original's quality, progressive flag and colour sampling; no
  // smoothing (the original was not smoothed again), optimised Huffman codes.
  CompressionSettings settings;
  // No settings have been accepted for the document yet: the dialog starts
  // from the original's.
  bool startFromOriginal = false;
};
