// The built Kestrel4.dll as the tests meet it: loaded once per test process
// from beside the test program, the way a host loads it.
#pragma once

#include <string>

#include "host/PluginModule.h"

// The loaded module; a test fails (and the process reports why) when it cannot
// be loaded.
PluginModule& kestrelModule();

// The folder of the test program, with a trailing backslash.
std::string testProgramFolder();

// A file among libjpeg-turbo's own test images.
std::string testImage(const char* name);
// A file kept in tests/fixtures: inputs that once broke something.
std::string testFixture(const char* name);

// Writes bytes to a file; false when it cannot.
bool writeWholeFile(const std::string& path, const void* bytes, size_t size);
