// The find command: the quality at which a document saves closest to a target
// size, found by the same bisection as the module's "Find" (api/
// TargetSizeRule.h). Each trial is a batch save through the module into a
// pending file of its own beside the output, "<OUT>.find-qN.part", whose size
// is exactly what the module's measuring run counts. The chosen trial's file
// then becomes the output with its record through the placement of a save
// (host/SavePlacement.h); every other trial's file is removed.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/TargetSizeRule.h"
#include "host/Document.h"
#include "host/PluginModule.h"
#include "host/StoredOptionsForgery.h"

struct FindTrial {
  unsigned quality;
  uint32_t size;
};

struct FindReport {
  TargetBracket bracket;  // the target, the bracket's ends and the nearest size in probe
  TargetOutcome outcome = TargetCancelled;
  std::vector<FindTrial> trials;
  bool searched = false;  // the search ran to its end
  bool atMost = false;
  // The index whose file was kept (or was to be kept): the nearest size, or
  // with atMost the largest not above the target; targetIndexBelowAll when no
  // quality meets the hard limit.
  int32_t chosen = targetIndexBelowAll;
  uint32_t chosenSize = 0;
  bool written = false;
  std::string error;  // why nothing was written, when a trial or the placement failed
};

// Told after every trial, which is report.trials.back().
typedef void (*TrialObserver)(const FindReport& report);

// Runs the search on the document with the other settings as given and saves
// `output` at the chosen quality. Nothing is written and no trial's file stays
// behind when a trial fails, when the output cannot be replaced (checked
// before any trial), when, with atMost, no quality meets the target, or when a
// signal arrives (host/Interruption.h): the search then stops after its trial.
FindReport findAndSave(PluginModule& module, HWND owner, Document* document,
                       const std::string& output, const AcceptedSettings& settings,
                       uint32_t targetBytes, bool atMost, TrialObserver observer = nullptr,
                       bool keepRecord = true);

// What the find command prints: each trial as it comes, and in the end the
// bracket, the choice and what was written.
void printFindTrial(const FindReport& report);
void printFindOutcome(const FindReport& report, const std::string& output);
