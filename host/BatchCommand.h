// save and find for many files in one run: `save FILE... --out-dir DIR` and
// `find FILE... --out-dir DIR --target SIZE` (or --min-ssim X, or both). Each input becomes
// DIR/NAME.jpg (with its record unless --no-record), never through the dialog. N workers take the
// files in turn; each worker is a thread with a module instance of its own (module-wide state is
// one save's state in the module, so worker k loads a copy of the library under another name) and a
// host window of its own. A line is printed for each file as it finishes, a table at the end. The
// files worked on at once share the address space: each find's trials are planned within its file's
// part, so that several large photographs at once do not run the 32-bit process out of it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/BatchReport.h"
#include "host/PluginModule.h"
#include "host/SavePixels.h"
#include "host/StoredOptionsForgery.h"

struct BatchOptions {
  bool find = false;  // else save
  std::vector<std::string> inputs;
  std::string outDir;
  AcceptedSettings settings;
  uint32_t targetBytes = 0;  // find: 0 with a floor alone
  bool atMost = false;
  // find: each file's SSIM floor, negative for none. With a target the
  // target chooses, and a choice below the floor is raised to it.
  double minSsim = -1;
  bool allowAboveOriginal = false;  // find: a target may raise a JPEG above its quality
  bool keepRecord = true;
  uint8_t stripKinds = 0;      // --strip: metadata kinds left out of every output
  uint16_t dpi = 0;            // --dpi: every output's print resolution; 0 each input's own
  bool qualitySame = false;    // --quality same: each input's own original quality
  bool samplingGiven = false;  // --sampling or --better-image: not the input's own
  unsigned jobs = 0;           // 0: as many as the cores, fewer when memory is short
  PixelChoices pixels;         // --background: what the host does to each document first
  bool lossless = false;       // --lossless: each JPEG's coefficients copied (host/LosslessSave.h)
  // The address space that the files worked on at once share, each an equal
  // part for its document and its find's trials; 0: what is free when the
  // batch starts.
  uint64_t addressSpace = 0;
};

// The outputs' paths, one per input; false with a reason when two inputs
// would be written to the same file or an output would replace its input.
bool batchOutputs(const BatchOptions& options, std::vector<std::string>* outputs,
                  std::string* error);

// Runs the batch with `module` as the first worker's module; answers the exit
// status: 0 when every file was written, 1 when any failed. `outcomes`, when
// given, gets what became of each file.
int runBatch(PluginModule& module, const BatchOptions& options,
             std::vector<FileOutcome>* outcomes = nullptr);

// The address space a find's trials may take at once in a batch: the file's
// share less its document and the module's copy of it; at least 1 byte, which
// leaves the module one worker.
uint32_t trialAddressBudget(uint64_t share, uint64_t documentBytes);
