// save and find for many files in one run: `save FILE... --out-dir DIR` and
// `find FILE... --out-dir DIR --target SIZE`. Each input becomes DIR/NAME.jpg
// (with its record unless --no-record), never through the dialog. N workers
// take the files in turn; each worker is a thread with a module instance of
// its own (module-wide state is one save's state in the module, so worker k
// loads a copy of the library under another name) and a host window of its
// own. A line is printed for each file as it finishes, a table at the end.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/PluginModule.h"
#include "host/StoredOptionsForgery.h"

struct BatchOptions {
  bool find = false;  // else save
  std::vector<std::string> inputs;
  std::string outDir;
  AcceptedSettings settings;
  uint32_t targetBytes = 0;
  bool atMost = false;
  bool keepRecord = true;
  uint8_t stripKinds = 0;    // --strip: metadata kinds left out of every output
  bool qualitySame = false;  // --quality same: each input's own original quality
  unsigned jobs = 0;         // 0: as many as the cores, fewer when memory is short
};

// The outputs' paths, one per input; false with a reason when two inputs
// would be written to the same file or an output would replace its input.
bool batchOutputs(const BatchOptions& options, std::vector<std::string>* outputs,
                  std::string* error);

// Runs the batch with `module` as the first worker's module; answers the exit
// status: 0 when every file was written, 1 when any failed.
int runBatch(PluginModule& module, const BatchOptions& options);
