/*
 * Frees a preset list, taking each record's pointer before its entry is removed.
 */
#include "persist/PresetList.h"

void destroyPresetList(PresetList* list) {
  if (!list) return;
  while (list->head) {
    PresetRecord* record = presetAt(*list, 0);
    list->removeAt(0);
    delete record;
  }
  delete list;
}
