// The module keeps the dialog's state in one fixed registry key and in the
// preset file beside the host program (for the tests: beside the test
// program). Both are shared by every test process of the Wine prefix, and ctest
// runs test cases as parallel processes. A test that touches either derives its
// fixture from PersistedStateTest: it waits for every other such test to
// finish, then runs from a clean slate (no key, no preset file) and cleans up
// after itself.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "api/Owners.h"

// A named mutex of the prefix's Wine server, so it spans processes; one
// abandoned by a test that died passes on to the next waiter.
class PersistedStateLock {
 public:
  PersistedStateLock();
  ~PersistedStateLock();
  PersistedStateLock(const PersistedStateLock&) = delete;
  PersistedStateLock& operator=(const PersistedStateLock&) = delete;

 private:
  OwnedHandle mutex_;
  bool owned_ = false;
};

// Removes the module's registry key and its preset file (and a temporary one
// left beside it).
void clearPersistedState();

class PersistedStateTest : public testing::Test {
 protected:
  PersistedStateTest() { clearPersistedState(); }
  ~PersistedStateTest() override { clearPersistedState(); }

 private:
  // Constructed before, destroyed after the clearing above.
  PersistedStateLock lock_;
};
