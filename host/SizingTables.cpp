/*
 * Turns settings into rounds of sizing points, has measureDocument answer them and prints or
 * writes the results. The estimate lists the settings one change away, measures them together with
 * the unchanged settings and shows each difference; the curve measures every quality from 0 to 100
 * and halves the workers when a run fails. Both use a planner that answers false at once, so each
 * measurement is a single round. Points and changes are tied together by their index alone, which
 * makes the order of the vectors part of the contract.
 */
#include "host/SizingTables.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "api/Owners.h"
#include "host/CommandLine.h"
#include "host/ConsoleText.h"
#include "host/CurvePlot.h"
#include "host/Interruption.h"
#include "host/Progress.h"
#include "host/TextEncoding.h"

namespace {

void addSmoothing(std::vector<OptionChange>& changes, const AcceptedSettings& settings,
                  int32_t value) {
  // Drops a value outside 0 to 100 and the one in force, and the loop below drops one already
  // listed. At smoothing 10 the calls with 0, 0 and 20 leave two rows; at 95 the calls with 0, 85
  // and 105 leave 0 and 85.
  if (value < 0 || value > 100 || value == settings.smoothing) return;
  for (const OptionChange& change : changes)
    if (change.settings.smoothing == value && change.label.compare(0, 9, "smoothing") == 0) return;
  OptionChange change = {"smoothing " + std::to_string(value), settings};
  change.settings.smoothing = value;
  changes.push_back(change);
}

OptionChange toggled(const AcceptedSettings& settings, const char* name,
                     uint8_t AcceptedSettings::*field) {
  // The label names the state after the change: a switch that is on gives "off".
  OptionChange change = {std::string(name) + (settings.*field ? " off" : " on"), settings};
  change.settings.*field = settings.*field ? 0 : 1;
  // Better Image on is 4:4:4 and off 4:2:0, as the dialog's box.
  if (field == &AcceptedSettings::betterImage) change.settings.sampling422 = 0;
  return change;
}

// The sampling that the better image switch does not reach: 4:2:2, or
// 4:2:0 when 4:2:2 is in force. With the switch, every sampling not in force.
OptionChange otherSampling(const AcceptedSettings& settings) {
  // sampling422 counts only while betterImage is 0. With 4:4:4 in force the switch gives 4:2:0 and
  // this gives 4:2:2, so both other samplings are listed.
  const bool half = !settings.betterImage && settings.sampling422;
  OptionChange change = {half ? "sampling 4:2:0" : "sampling 4:2:2", settings};
  change.settings.betterImage = 0;
  change.settings.sampling422 = half ? 0 : 1;
  return change;
}

std::string sizeText(uint32_t bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f K", bytes / 1024.0);
  return text;
}

bool writeText(const std::string& path, const std::string& text, std::string* error) {
  // Binary mode keeps each "\n" as one byte. The flush brings out a write error, such as a full
  // disk, while it can still be reported.
  OwnedFile file(_wfopen(widen(path).c_str(), L"wb"));
  if (!file.get() || fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      fflush(file.get()) != 0) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

std::string csvOf(const std::vector<SizingPoint>& points) {
  std::string csv = "quality,bytes,ssim,psnr\n";
  for (const SizingPoint& point : points)
    csv += std::to_string(point.settings.quality) + "," + std::to_string(point.bytes) + "," +
           measureText(point.ssim, 6) + "," + measureText(point.psnr, 4) + "\n";
  return csv;
}

}  // namespace

std::vector<OptionChange> changesOneAway(const AcceptedSettings& settings, bool hasAlpha) {
  std::vector<OptionChange> changes;
  for (const SwitchOption& option : switchOptions()) {
    changes.push_back(toggled(settings, option.label, option.field));
    if (option.field == &AcceptedSettings::betterImage) changes.push_back(otherSampling(settings));
  }
  addSmoothing(changes, settings, 0);
  addSmoothing(changes, settings, settings.smoothing - 10);
  addSmoothing(changes, settings, settings.smoothing + 10);
  const uint8_t region = hasAlpha ? settings.smoothRegion : 0;
  // The regions matter only with an alpha channel; without one the loop does not run. With one,
  // the two regions not in force are listed.
  for (uint8_t other = 0; other < 3 && hasAlpha; other++) {
    if (other == region) continue;
    OptionChange change = {std::string("region ") + regionName(other), settings};
    change.settings.smoothRegion = other;
    changes.push_back(change);
  }
  return changes;
}

bool measureChanges(PluginModule& module, HWND owner, const Document& document,
                    const AcceptedSettings& settings, const std::vector<OptionChange>& changes,
                    std::vector<uint32_t>* sizes, SizingSession* session, std::string* error) {
  // Point 0 is the unchanged settings and change i is point i + 1. The sizes keep this order, and
  // the estimate table relies on it.
  std::vector<SizingPoint> round(changes.size() + 1);
  round[0].settings = settings;
  for (size_t i = 0; i < changes.size(); i++) round[i + 1].settings = changes[i].settings;
  const SequenceReport report = measureDocument(
      module, owner, document, round, [](std::vector<SizingPoint>&) { return false; }, session);
  // One point without a size, or a failed sequence, fails the whole measurement. The sizes pushed
  // before that stay in the vector, so it is of use only when the answer is true.
  sizes->clear();
  for (const SizingPoint& point : round) {
    if (point.result != 0 || !report.succeeded()) {
      *error = "the module could not measure the sizes";
      return false;
    }
    sizes->push_back(point.bytes);
  }
  return true;
}

std::string costText(uint32_t base, uint32_t changed) {
  // Taken as doubles because the unsigned difference would wrap when the file shrinks. From 307200
  // to 301056 bytes the difference is -6144, shown as "-6.0 K (-2.0 %)". A base of 0 shows 0 per
  // cent instead of dividing by it.
  const double difference = double(changed) - double(base);
  char text[64];
  snprintf(text, sizeof text, "%+.1f K (%+.1f %%)", difference / 1024.0,
           base ? 100.0 * difference / double(base) : 0.0);
  return text;
}

int runEstimateTable(PluginModule& module, HWND owner, const Document& document,
                     const AcceptedSettings& settings, int32_t workers) {
  const std::vector<OptionChange> changes = changesOneAway(settings, document.extraChannels() > 0);
  std::vector<uint32_t> sizes;
  SizingSession session;
  session.workersAsked = workers;
  std::string error;
  bool measured;
  {
    // The block ends the life of the progress object before the results or an error are printed.
    Progress progress("estimate: measuring " + std::to_string(changes.size() + 1) + " sizes");
    measured = measureChanges(module, owner, document, settings, changes, &sizes, &session, &error);
  }
  if (!measured) {
    printError("%s: %s\n", programName().c_str(), error.c_str());
    return exitFailure;
  }
  printOut("exact size: %lu bytes (%s)\n", static_cast<unsigned long>(sizes[0]),
           sizeText(sizes[0]).c_str());
  printOut("one change away (%s):\n", session.workersWhy.c_str());
  printOut("  %-20s %12s  %s\n", "change", "bytes", "cost");
  for (size_t i = 0; i < changes.size(); i++)
    printOut("  %-20s %12lu  %s\n", changes[i].label.c_str(),
             static_cast<unsigned long>(sizes[i + 1]), costText(sizes[0], sizes[i + 1]).c_str());
  return exitSuccess;
}

std::string measureText(double value, int decimals) {
  // Infinity and NaN get fixed words, since C runtimes differ in how they print them. An infinite
  // figure is a normal answer here, as PSNR has no finite value for an identical image.
  if (isinf(value)) return "inf";
  if (isnan(value)) return "nan";
  char text[32];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

bool measureCurve(PluginModule& module, HWND owner, const Document& document,
                  const AcceptedSettings& settings, std::vector<SizingPoint>* points,
                  SizingSession* session, std::string* error) {
  // Highest quality first: the workers take trials in order, and the longest
  // trials taken first leave no long one running alone at the end.
  points->assign(101, SizingPoint());
  for (int32_t quality = 0; quality <= 100; quality++) {
    // Quality 100 goes to index 0 and quality 0 to index 100.
    SizingPoint& point = (*points)[size_t(100 - quality)];
    point.settings = settings;
    point.settings.quality = quality;
    point.withMeasures = true;
  }
  // One round, which leaves no worker waiting for the slowest of a round:
  // rounds small enough to count took two and a half times as long. The
  // progress line says for how long the work has run.
  Progress progress("curve: measuring 101 qualities");
  const SequenceReport report = measureDocument(
      module, owner, document, *points, [](std::vector<SizingPoint>&) { return false; }, session);
  for (const SizingPoint& point : *points) {
    if (point.result != 0 || !report.succeeded()) {
      *error = "the module could not measure the curve";
      return false;
    }
  }
  // Back to rising order, so that the index equals the quality for the table, the CSV and the
  // plot. After a failure the points stay highest first.
  std::reverse(points->begin(), points->end());
  return true;
}

int runCurve(PluginModule& module, HWND owner, const Document& document,
             const AcceptedSettings& settings, const CurveFiles& files, int32_t workers) {
  std::vector<SizingPoint> points;
  SizingSession session;
  session.workersAsked = workers;
  std::string error;
  // The module plans its workers from an estimate of what each trial holds;
  // when they ran out of room after all, fewer are tried, down to one, before
  // the curve counts as failed.
  while (!measureCurve(module, owner, document, settings, &points, &session, &error)) {
    // A request that failed before its first round says no number: one next.
    const int32_t used = session.workersUsed > 0     ? session.workersUsed
                         : session.workersAsked == 1 ? 1
                                                     : 2;
    // With 8 workers reported and every run failing, the tries go on with 4, 2 and 1, and then the
    // error is printed. With no number reported and none asked for, 2 is assumed, so the next try
    // has 1 and is the last if it too reports none. An interruption ends the retries at any count.
    if (used <= 1 || interrupted()) {
      printError("%s: %s\n", programName().c_str(), error.c_str());
      return exitFailure;
    }
    const int32_t fewer = used / 2;
    printOut("the curve failed with %d workers (%s): measuring it again with %d\n", int(used),
             error.c_str(), int(fewer));
    // A fresh session clears workersUsed; otherwise a retry that fails before its first round
    // would be judged by the number of the run before.
    session = SizingSession();
    session.workersAsked = fewer;
  }
  printOut("curve over quality 0 to 100 (%s):\n", session.workersWhy.c_str());
  // The CSV file takes the place of the printed table; the plot is written in addition to either.
  if (files.csv.empty()) {
    printOut("  quality        bytes      ssim      psnr\n");
    for (const SizingPoint& point : points)
      printOut("  %7d %12lu  %8s  %8s\n", int(point.settings.quality),
               static_cast<unsigned long>(point.bytes), measureText(point.ssim, 5).c_str(),
               measureText(point.psnr, 3).c_str());
  } else {
    if (!writeText(files.csv, csvOf(points), &error)) {
      printError("%s: %s\n", programName().c_str(), error.c_str());
      return exitFailure;
    }
    printOut("wrote %s\n", files.csv.c_str());
  }
  if (!files.svg.empty()) {
    if (!writeText(files.svg, curvePlot(points, settings), &error)) {
      printError("%s: %s\n", programName().c_str(), error.c_str());
      return exitFailure;
    }
    printOut("wrote %s\n", files.svg.c_str());
  }
  return exitSuccess;
}
