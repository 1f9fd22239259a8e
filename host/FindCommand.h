// The find command: the quality at which a document saves closest to a target
// size, found by the same bisection as the module's "Find" (api/
// TargetSizeRule.h). Each trial is a batch save through the module into a
// temporary file beside the output, whose size is exactly what the module's
// measuring run counts; the chosen trial's file becomes the output.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <string>

#include "api/TargetSizeRule.h"
#include "host/Document.h"
#include "host/PluginModule.h"
#include "host/StoredOptionsForgery.h"

struct FindOptions {
  uint32_t targetBytes = 0;  // 0: no --target given
  // The largest quality whose file is not above the target, instead of the
  // nearest size: for a hard limit.
  bool atMost = false;
  std::string problem;  // why an option was refused
};

// "200K", "1M" (K = 1024 bytes, M = 1024 K) or a plain number of bytes; false
// for anything else, for 0 and for sizes beyond 32 bits.
bool parseTargetSize(const char* text, uint32_t* bytes);

// Takes the find option at argv[*index], if it is one, moving *index past its
// value. Answers 1 when taken, 0 when argv[*index] is no find option, -1 when
// it is one but is wrong (options->problem says why).
int takeFindOption(int argc, char** argv, int* index, FindOptions* options);

// A usage problem of the find options for `command`, or "" when there is none.
std::string findUsageProblem(const std::string& command, const FindOptions& options);

// Runs the search on the opened document with the other settings as given,
// prints every trial, the bracket and the choice to `out`, and saves `output`
// at the chosen quality. The exit status of a save: 0 written, 1 when a trial
// failed or, with atMost, no quality meets the target; then nothing is
// written and no temporary file stays behind.
int findAndSave(PluginModule& module, HWND owner, Document* document, const std::string& output,
                const AcceptedSettings& settings, const FindOptions& options, FILE* out);
