// find --min-ssim without a target: the lowest quality whose decoded file has
// an SSIM of at least the floor, found by bisection over the 101 qualities on
// the module's sizing engine. Each round splits the open interval into as
// many parts as the module has workers, plus one (two parts, a plain
// bisection, for one worker). A bisection assumes that SSIM grows with
// quality, which it almost always but not always does: the choice is the
// lowest passing quality directly above a measured failing one (or quality 0).
#pragma once

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/Document.h"
#include "host/PluginModule.h"
#include "host/SizingClient.h"
#include "host/StoredOptionsForgery.h"

struct FloorTrial {
  unsigned quality;
  uint32_t bytes;
  double ssim;
  double psnr;
};

struct FloorReport {
  double minSsim = 0;
  std::vector<FloorTrial> trials;  // in the order measured
  bool searched = false;
  int chosen = -1;  // the quality, or -1 when even quality 100 stays below the floor
  FloorTrial chosenTrial = {};
  bool belowKnown = false;  // the quality below the choice was measured (it fails)
  FloorTrial belowTrial = {};
  SizingSession sizing;
  bool written = false;
  bool fromTrial = false;  // the file written is the chosen trial's own, kept by the module
  std::string error;
};

// Told after every trial, as its round is filed.
typedef void (*FloorTrialObserver)(const FloorTrial& trial);

// `addressBudget` above 0 is the address space the module's trials may take
// at once (a batch's share for the file).
FloorReport findQualityFloor(PluginModule& module, HWND owner, Document* document,
                             const std::string& output, const AcceptedSettings& settings,
                             double minSsim, int32_t workers = 0, bool keepRecord = true,
                             FloorTrialObserver observer = nullptr, uint32_t addressBudget = 0);

// What the command prints: each trial as it comes, then the choice.
void printFloorTrial(const FloorTrial& trial);
void printFloorOutcome(const FloorReport& report, const std::string& output);
