// What a batch prints: a line per file as it finishes, and at the end a table
// of every file (input, sizes, quality, time) with the failures listed.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct FileOutcome {
  std::string input;
  std::string output;
  uint64_t inputBytes = 0;
  uint64_t outputBytes = 0;
  int quality = -1;
  double seconds = 0;
  bool done = false;       // worked on (else not started: a signal came first)
  bool written = false;    // OUT (and its record) in place
  std::string error;       // why not, when not
  std::string note;        // a remark on a file that was written (damage)
  int trialWorkers = 0;    // find: the module's workers for its trials' last round
  bool retryable = false;  // the module was asked, and failing may have been for room
};

// "[3/200] IN -> OUT: 1.2 MB -> 301 KB, quality 75, 0.8 s", with ", 2 trial
// workers" after the quality for a find, or the failure.
void printFileLine(const FileOutcome& outcome, size_t finished, size_t total);

// "IN: failed (why): worked on again alone, ...", for a file that counts
// neither as written nor as failed yet.
void printRetryLine(const FileOutcome& outcome);

// The table and the failures; true when every file was written.
bool printSummary(const std::vector<FileOutcome>& outcomes);
