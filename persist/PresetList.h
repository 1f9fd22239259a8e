// The presets of the options dialog: a PointerList of PresetRecords made with
// new, which the list owns. Whoever removes a record deletes it.
#pragma once

#include "engine/CompressionSettings.h"
#include "support/PointerList.h"

using PresetList = PointerList;

inline PresetRecord* presetAt(const PresetList& list, unsigned position) {
  return static_cast<PresetRecord*>(list.itemAt(position));
}

// Deletes every record, then the list; a null list is ignored.
void destroyPresetList(PresetList* list);
