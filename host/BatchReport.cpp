#include "host/BatchReport.h"

#include <stdio.h>

#include "host/ConsoleText.h"
#include "host/Interruption.h"

namespace {

// Decimal units, rounded: 301234 gives "301 KB" and 12345678 gives "12.3 MB", while 9999 is still
// printed in full as "9999 B".
std::string sizeText(uint64_t bytes) {
  char text[32];
  if (bytes >= 10000000)
    snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  else if (bytes >= 10000)
    snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1e3);
  else
    snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  return text;
}

std::string fileName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string whyNot(const FileOutcome& outcome) {
  // A file that was not begun gets its reason from the signal, whatever its error field holds.
  if (!outcome.done) return "not started: stopped by " + interruptedSignalName();
  return outcome.error;
}

}  // namespace

void printFileLine(const FileOutcome& outcome, size_t finished, size_t total) {
  if (!outcome.written) {
    printOut("[%u/%u] %s: failed: %s\n", unsigned(finished), unsigned(total), outcome.input.c_str(),
             whyNot(outcome).c_str());
    return;
  }
  // A count of 0 leaves this empty, so the line goes straight from the quality to the time.
  const std::string workers = outcome.trialWorkers > 0
                                  ? ", " + std::to_string(outcome.trialWorkers) + " trial worker" +
                                        (outcome.trialWorkers == 1 ? "" : "s")
                                  : std::string();
  printOut("[%u/%u] %s -> %s: %s -> %s, quality %d%s, %.2f s%s%s\n", unsigned(finished),
           unsigned(total), outcome.input.c_str(), outcome.output.c_str(),
           sizeText(outcome.inputBytes).c_str(), sizeText(outcome.outputBytes).c_str(),
           outcome.quality, workers.c_str(), outcome.seconds, outcome.note.empty() ? "" : "; ",
           outcome.note.c_str());
}

void printRetryLine(const FileOutcome& outcome) {
  printOut(
      "  %s: failed (%s): worked on again alone, with one trial worker, once the others "
      "are done\n",
      outcome.input.c_str(), outcome.error.c_str());
}

bool printSummary(const std::vector<FileOutcome>& outcomes) {
  printOut("\n%-32s %12s %12s %7s %8s\n", "file", "input bytes", "output bytes", "quality", "time");
  size_t failed = 0;
  double seconds = 0;
  for (const FileOutcome& outcome : outcomes) {
    // Failed files count too. With several files worked on at once the sum can exceed the time the
    // batch took.
    seconds += outcome.seconds;
    if (!outcome.written) {
      failed++;
      printOut("%-32s %12llu %12s %7s %6.2f s  failed\n", fileName(outcome.input).c_str(),
               static_cast<unsigned long long>(outcome.inputBytes), "-", "-", outcome.seconds);
      continue;
    }
    printOut("%-32s %12llu %12llu %7d %6.2f s\n", fileName(outcome.input).c_str(),
             static_cast<unsigned long long>(outcome.inputBytes),
             static_cast<unsigned long long>(outcome.outputBytes), outcome.quality,
             outcome.seconds);
  }
  printOut("%u of %u files written (%.1f s of work)\n", unsigned(outcomes.size() - failed),
           unsigned(outcomes.size()), seconds);
  if (failed == 0) return true;
  printOut("failed:\n");
  for (const FileOutcome& outcome : outcomes)
    if (!outcome.written) {
      // Most reasons name the file already.
      const std::string why = whyNot(outcome);
      // Only the start of the reason is compared: "a.jpg: no space" is printed as it is, while "no
      // space" becomes "a.jpg: no space".
      const bool named = why.compare(0, outcome.input.size(), outcome.input) == 0;
      printOut("  %s%s%s\n", named ? "" : outcome.input.c_str(), named ? "" : ": ", why.c_str());
    }
  return false;
}
