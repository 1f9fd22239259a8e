// The find command: the quality at which a document saves closest to a target
// size, found by the same bisection as the module's "Find" (api/
// TargetSizeRule.h) in its speculative form: the module's sizing engine
// measures the probes of the next levels at once, in memory (host/
// SizingClient.h), and the sequential rule is replayed over the sizes. Only
// the chosen quality is then saved, by a batch save through the module put in
// place with its record (host/SavePlacement.h), which writes the chosen
// trial's file as the module kept it; no trial writes a file.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/TargetSizeRule.h"
#include "host/Document.h"
#include "host/PluginModule.h"
#include "host/SizingClient.h"
#include "host/StoredOptionsForgery.h"

struct FindTrial {
  unsigned quality;
  uint32_t size;
};

// What bounds a find beyond its target.
struct FindBounds {
  // The highest quality the target may choose: the original file's, so that
  // a target never raises a JPEG above the quality it was made with (which
  // grows the file without adding detail) unless asked; 100 for no cap.
  int highestQuality = 100;
  // With a floor: a choice whose SSIM lies below it is raised to the lowest
  // quality that reaches it, and saved, instead of writing nothing.
  bool floorWins = false;
};

// Below this quality a file shows its blocks; a find that lands there says so.
constexpr int blockyQuality = 20;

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
  // The quality floor given with the target: the choice's SSIM must reach it.
  bool hasFloor = false;
  double minSsim = 0;
  double chosenSsim = 0;
  bool belowFloor = false;  // it did not: nothing was written, unless the floor won
  // The target chose above FindBounds::highestQuality: this was its choice,
  // and the file was saved at the cap; -1 when it was not capped.
  int cappedFrom = -1;
  int highestQuality = 100;
  // With FindBounds::floorWins and a choice below the floor: the quality the
  // target chose, and the file was saved at the floor's choice (chosen).
  bool floorWon = false;
  int targetQuality = -1;
  SizingSession sizing;  // the module's workers for the trials
  // The file written is the chosen trial's own, kept by the module, not a
  // second compression.
  bool fromTrial = false;
  std::string error;  // why nothing was written, when a trial or the placement failed
};

// Told after every trial, which is report.trials.back().
typedef void (*TrialObserver)(const FindReport& report);

// Runs the search on the document with the other settings as given and saves
// `output` at the chosen quality, with its record unless keepRecord is false.
// Nothing is written and no working file stays behind when a trial fails,
// when the output cannot be replaced (checked before any trial), when with
// atMost no quality meets the target, when with a floor (minSsim of 0 or
// more) the choice's SSIM lies below it, or when a signal arrives
// (host/Interruption.h): the search then stops after its round. The module
// keeps the files of the trials that may still be chosen, and the save
// writes the chosen one's rather than compressing it again. `addressBudget`
// above 0 is the address space the module's trials may take at once.
// `bounds` caps the choice and says what a floor does (FindBounds).
FindReport findAndSave(PluginModule& module, HWND owner, Document* document,
                       const std::string& output, const AcceptedSettings& settings,
                       uint32_t targetBytes, bool atMost, TrialObserver observer = nullptr,
                       bool keepRecord = true, double minSsim = -1, int32_t workers = 0,
                       uint32_t addressBudget = 0, const FindBounds& bounds = FindBounds());

// The cap for a document: its original file's quality, or 100 when it has
// none or when going above it was asked for.
int highestFindQuality(const Document& document, bool allowAboveOriginal);

// Saves the document at these settings through a batch save of the module and
// puts it in place (with its record unless keepRecord is false), after
// checking that the file is exactly `measuredSize` bytes (what the module
// measured for them). False with a reason otherwise, a signal's too.
bool saveChosenQuality(PluginModule& module, HWND owner, Document* document,
                       const std::string& output, const AcceptedSettings& settings,
                       uint32_t measuredSize, std::string* error, bool keepRecord = true);

// What the find command prints: each trial as it comes, and in the end the
// bracket, the choice and what was written.
void printFindTrial(const FindReport& report);
void printFindOutcome(const FindReport& report, const std::string& output);

// A remark on a written file's choice: the cap, the floor that won, or (a
// warning) a quality so low that the file will look blocky.
struct FindRemark {
  bool warning;
  std::string text;
};
std::vector<FindRemark> findRemarks(const FindReport& report);
