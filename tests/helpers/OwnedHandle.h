// Closes a Win32 handle when the test's scope ends.
#pragma once

#include <windows.h>

// Owns one handle, treating both null and INVALID_HANDLE_VALUE as empty; closing resets it, so a
// test may close early and the destructor then does nothing.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle(handle) {}
  ~OwnedHandle() { close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle; }
  bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  void close() {
    if (valid()) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle;
};
