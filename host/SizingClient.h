// Our host's side of the sizing extension (api/HostApi.h): the module is
// asked, in one write sequence of the document, for the exact sizes (and on
// request SSIM and PSNR) of saves with many settings, in rounds that the host
// chooses as the answers come in. Nothing is written to any file.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "host/Document.h"
#include "host/HostSequences.h"
#include "host/PluginModule.h"
#include "host/StoredOptionsForgery.h"

struct SizingPoint {
  AcceptedSettings settings;
  bool withMeasures = false;
  // The module keeps the measured file, for the save to write if it is chosen
  // (KeepFileDecision below).
  bool keepFile = false;
  // The module's answer: result 0 when measured.
  int32_t result = -1;
  uint32_t bytes = 0;
  double ssim = 0;
  double psnr = 0;
};

// Told each answered round; puts the next round into `round` and answers
// true, or answers false when no more is needed.
typedef std::function<bool(std::vector<SizingPoint>& round)> NextSizingRound;

// Asked after every round, once the next is planned, about each file the
// module keeps: drop it, keep it, or keep it for the save (the choice).
typedef std::function<SizingKeepAnswer(const SizingPoint& kept)> KeepFileDecision;

struct SizingSession {
  int32_t workersAsked = 0;    // 0: as many as the module finds room for
  uint32_t addressBudget = 0;  // 0: the module plans for the process's free address space
  int32_t workersUsed = 0;     // of the last round
  std::string workersWhy;
  size_t rounds = 0;
  bool fileKeptForSave = false;  // the next save of the document writes a measured file
};

// The largest round a request carries.
constexpr size_t mostSizingPoints = 256;

// Runs the rounds, the first one `round`; afterwards `round` holds the last
// round's answers. A point the module could not measure has a non-zero
// result; a failed sequence is in the report. Without `keep` no file is kept.
SequenceReport measureDocument(PluginModule& module, HWND owner, const Document& document,
                               std::vector<SizingPoint>& round, const NextSizingRound& next,
                               SizingSession* session, const KeepFileDecision* keep = nullptr);
