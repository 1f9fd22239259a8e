// The presets of the options dialog: a list of heap PresetRecords that owns its
// records. Inserting hands a record to the list only once it is linked, so a
// failed insert (errNoMemory) leaves the record with the caller; removing a
// position deletes its record; the list's destruction deletes the rest.
// Positions are zero-based and checked by the callers against count() first.
#pragma once

#include <memory>

#include "engine/settings/CompressionSettings.h"
#include "support/PointerList.h"

class PresetList {
 public:
  PresetList() = default;
  ~PresetList();
  PresetList(const PresetList&) = delete;
  PresetList& operator=(const PresetList&) = delete;

  unsigned count() const { return items.count(); }
  PresetRecord* at(unsigned position) const {
    return static_cast<PresetRecord*>(items.itemAt(position));
  }

  void append(std::unique_ptr<PresetRecord>&& record);
  void insertAt(unsigned position, std::unique_ptr<PresetRecord>&& record);
  void removeAt(unsigned position);

  // Every record in list order, in one walk (at() walks from the head each time).
  template <typename Visit>
  void forEach(Visit visit) const {
    for (const ListNode* node = items.head; node; node = node->next) {
      visit(*static_cast<const PresetRecord*>(node->item));
    }
  }

 private:
  PointerList items;
};
