// The real options dialog under a user's input, as another program sees it:
// the dialog runs on this thread on a photograph with an alpha channel; real
// X input reaches it through the X server (the region radios and the
// switches clicked, qualities typed, the quality slider's pointer dragged,
// the wheel over a pane, and bursts of all of them mixed), and a probe thread
// asks the Quality box for its text every 5 ms with
// SendMessageTimeout(WM_GETTEXT), keeping the longest round trip per kind of
// input. Meanwhile the process's committed memory is sampled: its peak over
// the whole sequence, against a batch save's peak of the same document (with
// its region smoothing) plus 400 MB.
//
// The input comes from xdotool, which a Windows program cannot start: the
// program asks for it on its standard output, one line "@xdo ARGUMENTS" (or
// "@xdo& ARGUMENTS", not waited for; "@wait" waits for those), and the caller
// (tools/bench.sh) runs it and answers "done" on the standard input.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <atomic>
#include <string>
#include <thread>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "dialog/ControlIds.h"
#include "dialog/OptionsDialog.h"
#include "engine/job/CompressionJob.h"
#include "support/ErrorCodes.h"

namespace {

constexpr double answerGoalMs = 20.0;
constexpr double memoryAllowance = 400.0 * 1024 * 1024;
constexpr double megabyte = 1024.0 * 1024.0;
constexpr int rounds = 3;

enum Kind { kRadios, kTyping, kSwitches, kSlider, kZoom, kMixed, kindCount, kNone = kindCount };
const char* kindNames[kindCount] = {"Fore/Back radios", "typing a quality", "switches",
                                    "slider drags",     "zoom (wheel)",     "mixed bursts"};

std::atomic<int> currentKind{kNone};
std::atomic<bool> probing{true};
double worstMs[kindCount] = {};
std::atomic<size_t> peakCommitted{0};
bool driverLost = false;

size_t committedNow() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PagefileUsage;
}

void notePeak() {
  const size_t now = committedNow();
  size_t seen = peakCommitted.load();
  while (now > seen && !peakCommitted.compare_exchange_weak(seen, now)) {
  }
}

// Samples the committed memory every 2 ms while it lives.
class MemorySampler {
 public:
  MemorySampler()
      : thread_([this] {
          while (on_) {
            notePeak();
            Sleep(2);
          }
        }) {}
  ~MemorySampler() {
    on_ = false;
    thread_.join();
  }
  MemorySampler(const MemorySampler&) = delete;
  MemorySampler& operator=(const MemorySampler&) = delete;

 private:
  std::atomic<bool> on_{true};
  std::thread thread_;
};

// One request to the caller; true once it has answered.
bool xdo(const std::string& arguments, bool wait = true) {
  if (driverLost) return false;
  printf("%s %s\n", wait ? "@xdo" : "@xdo&", arguments.c_str());
  fflush(stdout);
  char answer[32];
  if (!fgets(answer, sizeof answer, stdin) || strncmp(answer, "done", 4) != 0) {
    driverLost = true;
    return false;
  }
  return true;
}

void waitForBackgroundInput() {
  if (driverLost) return;
  printf("@wait\n");
  fflush(stdout);
  char answer[32];
  if (!fgets(answer, sizeof answer, stdin)) driverLost = true;
}

// Places on the screen are read as each input is made: the dialog lays its
// items out after it is found.
struct Dialog {
  HWND window = nullptr;
  HWND quality = nullptr;
};

HWND findDialog() {
  for (int i = 0; i < 3000; i++) {
    HWND window = FindWindowA("#32770", nullptr);
    if (window && GetDlgItem(window, IDC_QUALITY_EDIT)) return window;
    Sleep(10);
  }
  return nullptr;
}

// Text of a control through a message, as another program reads it; the
// round trip in milliseconds.
double readText(HWND control, char* text, int size) {
  DWORD_PTR result = 0;
  const double start = secondsNow();
  SendMessageTimeoutA(control, WM_GETTEXT, WPARAM(size), LPARAM(text), SMTO_NORMAL, 10000, &result);
  return (secondsNow() - start) * 1e3;
}

// Waits until the exact size is shown (the line beside "JPEG" is written
// only once a run completes) and a little more, for the costs.
void settle(const Dialog& d) {
  HWND finalSize = GetDlgItem(d.window, IDC_FINAL_SIZE);
  char text[96];
  for (int i = 0; i < 2000; i++) {
    text[0] = 0;
    readText(finalSize, text, sizeof text);
    if (text[0]) break;
    Sleep(5);
  }
  Sleep(600);
}

int quality(const Dialog& d) {
  char text[16] = {};
  readText(d.quality, text, sizeof text);
  return atoi(text);
}

std::string format(const char* pattern, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, pattern);
  vsnprintf(text, sizeof text, pattern, arguments);
  va_end(arguments);
  return text;
}

std::string moveTo(POINT point) { return format(" mousemove %ld %ld", point.x, point.y); }

POINT centreOf(HWND control) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

POINT paneCentre(const Dialog& d) { return centreOf(GetDlgItem(d.window, IDC_JPEG_PANE)); }

std::string click(const Dialog& d, int id) {
  return moveTo(centreOf(GetDlgItem(d.window, id))) + " click 1";
}

std::string pause(int ms) { return format(" sleep %.3f", ms / 1000.0); }

// A click into the box, its text selected from the end, and the digits.
std::string typeQuality(const Dialog& d, int value) {
  return moveTo(centreOf(d.quality)) + " click 1 key End shift+Home" +
         format(" type --delay 30 %d", value);
}

// A press on the pointer, where the quality `from` puts it (its apex under
// the value's tick: the ruler's 0 at column 18, 3 columns a unit, each
// value's middle column one right of it, the pointer from row 12), then
// moves by two units.
std::string dragSlider(const Dialog& d, int from, int to) {
  RECT slider = {};
  GetWindowRect(GetDlgItem(d.window, IDC_QUALITY_SLIDER), &slider);
  auto at = [&](int v) { return POINT{slider.left + 19 + 3 * v, slider.top + 15}; };
  std::string script = moveTo(at(from)) + " mousedown 1";
  const int step = from < to ? 2 : -2;
  for (int v = from; step > 0 ? v < to : v > to; v += step) script += moveTo(at(v)) + pause(15);
  return script + moveTo(at(to)) + " mouseup 1";
}

// The wheel over the JPEG pane: button 4 turns it away from the user, a
// positive delta.
std::string wheel(const Dialog& d, int notches) {
  return moveTo(paneCentre(d)) +
         format(" click --repeat %d --delay 10 %d", abs(notches), notches > 0 ? 4 : 5);
}

int draggedTo = -1;

std::string inputOf(const Dialog& d, Kind kind, int round) {
  std::string s;
  switch (kind) {
    case kRadios:
      for (int i = 0; i < 4; i++)
        s += click(d, IDC_FORE) + pause(120) + click(d, IDC_BACK) + pause(120);
      return s + click(d, IDC_BOTH);
    case kTyping:
      for (int i = 0; i < 6; i++) s += typeQuality(d, 40 + 7 * i + round) + pause(60);
      return s;
    case kSwitches:
      for (int id : {IDC_PROGRESSIVE, IDC_BETTER_IMAGE, IDC_HUFFMAN, IDC_HUFFMAN, IDC_BETTER_IMAGE,
                     IDC_PROGRESSIVE}) {
        s += click(d, id) + pause(110);
      }
      return s;
    case kSlider: return dragSlider(d, quality(d), 30) + pause(60) + dragSlider(d, 30, 45 + round);
    case kZoom:
      for (int i = 0; i < 3; i++) {
        for (int notch = 0; notch < 3; notch++) s += wheel(d, -1) + pause(90);
        for (int notch = 0; notch < 3; notch++) s += wheel(d, 1) + pause(90);
      }
      return s;
    case kMixed:
      for (int i = 0; i < 3; i++) {
        s += click(d, IDC_FORE) + pause(20) + typeQuality(d, 55 + i) + wheel(d, -2) + pause(20);
        s += click(d, IDC_BETTER_IMAGE) + pause(20) + wheel(d, 2) + click(d, IDC_BACK) + pause(20);
        s +=
            dragSlider(d, 55 + i, 65) + click(d, IDC_BETTER_IMAGE) + click(d, IDC_BOTH) + pause(40);
      }
      return s;
    case kNone: return s;
  }
  return s;
}

// The typed value's delay under a storm of wheel input: the time from the
// last character typed until the box reads it.
double typedUnderStorm(const Dialog& d) {
  // Focus in the box, then the storm over the pane, typing in its midst.
  xdo(moveTo(centreOf(d.quality)) + " click 1 key End shift+Home");
  std::string storm = moveTo(paneCentre(d));
  for (int i = 0; i < 40; i++) {
    storm += format(" click --repeat 3 --delay 8 %d", i % 2 ? 4 : 5);
  }
  xdo(storm, false);
  Sleep(200);
  xdo("type --delay 30 63");
  const double typed = secondsNow();
  char text[16] = {};
  double seen = 0;
  for (int i = 0; i < 4000 && !driverLost; i++) {
    readText(d.quality, text, sizeof text);
    if (strcmp(text, "63") == 0) {
      seen = secondsNow();
      break;
    }
    Sleep(1);
  }
  waitForBackgroundInput();
  return seen ? (seen - typed) * 1e3 : -1;
}

double stormDelayMs = 0;

void drive() {
  const HWND window = findDialog();
  if (!window) return;
  Dialog d;
  d.window = window;
  d.quality = GetDlgItem(window, IDC_QUALITY_EDIT);
  std::thread probe([&] {
    char text[16];
    while (probing) {
      const int kind = currentKind.load();
      const double ms = readText(d.quality, text, sizeof text);
      if (kind < kindCount && ms > worstMs[kind]) worstMs[kind] = ms;
      Sleep(5);
    }
  });
  settle(d);
  for (int round = 0; round < rounds && !driverLost; round++) {
    for (int kind = 0; kind < kindCount; kind++) {
      currentKind = kind;
      xdo(inputOf(d, Kind(kind), round));
      if (kind == kSlider) draggedTo = quality(d);
      // The input's effects (the runs it restarts) are still the input's.
      settle(d);
      currentKind = kNone;
    }
  }
  stormDelayMs = typedUnderStorm(d);
  // Back to 100 % for the next run of the benchmark, which opens at the
  // level this one closes with: Fit, then three steps up.
  xdo(wheel(d, -6) + pause(300) + wheel(d, 3) + pause(300));
  probing = false;
  probe.join();
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

size_t batchPeak(BenchImage& image, const CompressionSettings& settings) {
  BenchFile file("kestrel-bench-probe.jpg");
  peakCommitted = committedNow();
  {
    MemorySampler sampler;
    moduleWrite(image, settings, file.path());
  }
  return peakCommitted.load();
}

}  // namespace

void benchDialogInput(BenchImage& image) {
  HMODULE resources = LoadLibraryA("Kestrel4.dll");
  if (!resources) benchFailure("loading the module's resources");
  const CompressionSettings batchSettings = settingsWith(50, 10, 0, 1, 0, Fore);
  const size_t batch = batchPeak(image, batchSettings);
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, image.maskData(),
                     int32_t(image.width));
  probing = true;
  for (double& worst : worstMs) worst = 0;
  peakCommitted = committedNow();
  bool ended = false;
  {
    MemorySampler sampler;
    std::thread driver(drive);
    try {
      runOptionsDialog(job, nullptr, HINSTANCE(resources));
      ended = true;
    } catch (ErrorCode) {
    }
    driver.join();
  }
  const size_t dialog = peakCommitted.load();
  if (!ended || driverLost) benchFailure("the options dialog under X input");
  printf(
      "           (the real dialog with an alpha channel under %d rounds of X input; a probe\n"
      "            asks the Quality box for its text every 5 ms)\n",
      rounds);
  for (int kind = 0; kind < kindCount; kind++) {
    printf("%-10s %-28s worst answer %6.1f ms  %s\n", "Input", kindNames[kind], worstMs[kind],
           worstMs[kind] <= answerGoalMs ? "ok" : "ABOVE GOAL 20 ms");
  }
  printf("%-10s %-28s the last drag left the quality at %d (asked for %d)\n", "Input",
         "slider drags", draggedTo, 45 + rounds - 1);
  printf("%-10s %-28s typed quality shown after %6.1f ms  %s\n", "Input", "under a storm of zoom",
         stormDelayMs,
         stormDelayMs >= 0 && stormDelayMs <= answerGoalMs ? "ok" : "ABOVE GOAL 20 ms");
  const double allowed = double(batch) + memoryAllowance;
  printf(
      "%-10s dialog's peak after the input %6.0f MB  batch save's peak %6.0f MB + 400 MB = %6.0f "
      "MB  %s\n",
      "Memory", dialog / megabyte, batch / megabyte, allowed / megabyte,
      double(dialog) <= allowed ? "ok" : "ABOVE GOAL");
  fflush(stdout);
}
