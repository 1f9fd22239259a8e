/*
 * Pairs each link in the pointer list with ownership of its record.
 */
#include "engine/settings/PresetList.h"

PresetList::~PresetList() {
  while (items.head) removeAt(0);
}

void PresetList::append(std::unique_ptr<PresetRecord>&& record) {
  items.append(record.get());
  record.release();
}

void PresetList::insertAt(unsigned position, std::unique_ptr<PresetRecord>&& record) {
  items.insertAt(position, record.get());
  record.release();
}

void PresetList::removeAt(unsigned position) {
  // Fetched before unlinking, since afterwards the position no longer leads to this record.
  PresetRecord* record = at(position);
  items.removeAt(position);
  delete record;
}
