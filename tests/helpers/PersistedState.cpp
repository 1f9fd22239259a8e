/*
 * Serializes tests across processes with a named mutex and deletes the registry key and preset
 * files they share. A lock that cannot be obtained is reported as a test failure without throwing,
 * so construction still completes.
 */
#include "helpers/PersistedState.h"

#include "persist/PresetFile.h"
#include "persist/RegistrySettings.h"

namespace {

// Longer than any such test takes, shorter than ctest's timeout of a test.
constexpr DWORD waitMilliseconds = 90000;

}  // namespace

PersistedStateLock::PersistedStateLock()
    : mutex_(CreateMutexA(nullptr, FALSE, "Kestrel.PersistedStateTests")) {
  if (!mutex_.valid()) {
    ADD_FAILURE() << "cannot create the persisted-state lock";
    return;
  }
  const DWORD waited = WaitForSingleObject(mutex_.get(), waitMilliseconds);
  // An abandoned mutex also belongs to the waiter now, so it must be released like any other.
  owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  if (!owned_) ADD_FAILURE() << "another test held the persisted-state lock too long";
}

PersistedStateLock::~PersistedStateLock() {
  if (owned_) ReleaseMutex(mutex_.get());
}

void clearPersistedState() {
  RegDeleteTreeA(HKEY_CURRENT_USER, kestrelRegistryPath);
  RegDeleteKeyA(HKEY_CURRENT_USER, kestrelRegistryPath);
  const std::string path = presetFilePath();
  DeleteFileA(path.c_str());
  DeleteFileA((path + ".new").c_str());
}
