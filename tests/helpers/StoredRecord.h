// The module's stored-options record as its fields, for tests that check what
// the module or the host's batch save left in the bytes a host keeps.
#pragma once

#include <string.h>

#include <vector>

#include "host/StoredOptionsForgery.h"
#include "shell/StoredOptions.h"

// The record's fields, when the bytes hold a whole record.
inline bool storedOptionsOf(const std::vector<uint8_t>& bytes, StoredOptions* options) {
  if (bytes.size() < sizeof(StoredOptions)) return false;
  memcpy(options, bytes.data(), sizeof(StoredOptions));
  return true;
}

// The record that the host's batch save hands the module for these settings.
inline StoredOptions acceptedRecord(const AcceptedSettings& settings,
                                    const std::vector<uint8_t>& existingRecord) {
  StoredOptions record = {};
  storedOptionsOf(forgedRecord(settings, existingRecord), &record);
  return record;
}
