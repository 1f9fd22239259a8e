// The real options dialog (its templates, bitmaps and cursors from the built
// Kestrel4.dll) on the display, both panes shown, on a large photograph:
//  - after a change, the time until the exact size is shown, the best of a
//    few changes, against one plain libjpeg compression of the same settings
//    (the best of as many);
//  - the longest the dialog's thread goes without answering a message while
//    that run is on, measured by a message that another thread posts to a
//    window of the dialog's thread every millisecond.
// The changes are made on the dialog's thread, through its controls, by the
// same window that answers the pings.
#include <stdio.h>

#include <atomic>
#include <thread>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogView.h"
#include "dialog/OptionsDialog.h"
#include "engine/job/CompressionJob.h"
#include "helpers/JpegEncode.h"
#include "support/ErrorCodes.h"

namespace {

constexpr UINT pingMessage = WM_APP + 7;
constexpr double exactGoal = 1.10;
constexpr double answerGoalSeconds = 0.020;
constexpr int plainTurns = 3;
// Changes timed per case: one change is as exposed to the shared machine as
// one plain compression is.
constexpr int changeTurns = plainTurns;

struct Case {
  const char* name;
  bool progressive;
  bool smaller;
};
const Case cases[] = {{"q50 s10 huffman (defaults)", false, false},
                      {"q50 s10 progressive", true, false},
                      {"q50 s10 smaller file", false, true}};
constexpr int caseCount = 3;

// What the probe window does, one step per ping: bring the dialog to a case's
// settings at quality 51, wait for that run, change the quality to 50 and
// time the run that follows; then back to 51 and again, for each turn.
struct Probe {
  CompressionJob* job = nullptr;
  int caseIndex = 0;
  int turn = 0;
  enum Phase { opening, settling, timing, done } phase = opening;
  double changedAt = 0;
  double exactSeconds[caseCount] = {1e30, 1e30, 1e30};
  double longestAnswer[caseCount] = {};
  CompressionSettings timed[caseCount];
  HWND dialog() const {
    return job->view ? static_cast<DialogView*>(job->view)->window() : nullptr;
  }
  bool idle() const { return !job->running && job->completedStream() != nullptr; }
  void step(double latency);
};

Probe probe;

void typeQuality(HWND dialog, const char* text) { SetDlgItemTextA(dialog, IDC_QUALITY_EDIT, text); }

void setSwitch(HWND dialog, int id, bool on) {
  if ((IsDlgButtonChecked(dialog, id) == BST_CHECKED) == on) return;
  CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

void Probe::step(double latency) {
  HWND window = dialog();
  if (!window || phase == done) return;
  if (phase == timing && latency > longestAnswer[caseIndex]) longestAnswer[caseIndex] = latency;
  if (!idle()) return;
  switch (phase) {
    case opening:
    case settling:
      if (phase == opening) {
        setSwitch(window, IDC_PROGRESSIVE, cases[caseIndex].progressive);
        setSwitch(window, IDC_SMALLER_FILE, cases[caseIndex].smaller);
        typeQuality(window, "51");
        phase = settling;
        return;
      }
      typeQuality(window, "50");
      timed[caseIndex] = job->settings();
      changedAt = secondsNow();
      phase = timing;
      return;
    case timing: {
      const double seconds = secondsNow() - changedAt;
      if (seconds < exactSeconds[caseIndex]) exactSeconds[caseIndex] = seconds;
      if (++turn < changeTurns) {
        typeQuality(window, "51");
        phase = settling;
        return;
      }
      turn = 0;
      if (++caseIndex == caseCount) {
        phase = done;
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      } else {
        phase = opening;
      }
      return;
    }
    case done: return;
  }
}

uint32_t microsecondsNow32() { return uint32_t(uint64_t(secondsNow() * 1e6)); }

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != pingMessage) return DefWindowProcA(window, message, wParam, lParam);
  const double latency = double(microsecondsNow32() - uint32_t(wParam)) / 1e6;
  probe.step(latency);
  return 0;
}

HWND makeProbeWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = probeProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KestrelBenchProbe";
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         windowClass.hInstance, nullptr);
}

// One plain libjpeg compression of the settings; for the smaller file, which
// plain libjpeg cannot code, one smaller compression through the module, on
// its helper threads as the dialog's run has them.
double plainSeconds(BenchImage& image, const CompressionSettings& settings) {
  if (settings.smallerFile) {
    double best = 1e30;
    for (int i = 0; i < plainTurns; i++) {
      const double seconds = secondsOf([&] { moduleMeasure(image, settings); });
      if (seconds < best) best = seconds;
    }
    return best;
  }
  const PlainImage plain = {image.pixelData(), image.width, image.height, image.rowBytes, 3};
  const LibraryParameters parameters = libraryParametersOf(settings);
  double best = 1e30;
  for (int i = 0; i < plainTurns; i++) {
    const double seconds = secondsOf([&] { encodeJpeg(plain, parameters); });
    if (seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

void benchDialogResponse(BenchImage& image) {
  HMODULE resources = LoadLibraryA("Kestrel4.dll");
  HWND probeWindow = makeProbeWindow();
  if (!resources || !probeWindow) benchFailure("loading the module's resources");
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, nullptr, 0);
  probe = Probe();
  probe.job = &job;
  std::atomic<bool> stop{false};
  std::thread pinger([&] {
    while (!stop) {
      PostMessageA(probeWindow, pingMessage, WPARAM(microsecondsNow32()), 0);
      Sleep(1);
    }
  });
  bool accepted = false;
  try {
    accepted = runOptionsDialog(job, nullptr, HINSTANCE(resources));
  } catch (ErrorCode) {
  }
  stop = true;
  pinger.join();
  DestroyWindow(probeWindow);
  if (!accepted || probe.phase != Probe::done) benchFailure("the options dialog");
  printf(
      "           (the real dialog on the display, both panes shown, tiles rendered on its\n"
      "            thread; a change of quality, then the exact size shown: the best of\n"
      "            %d changes)\n",
      changeTurns);
  for (int i = 0; i < caseCount; i++) {
    const double plain = plainSeconds(image, probe.timed[i]);
    const double ratio = probe.exactSeconds[i] / plain;
    printf("%-10s %-28s exact size %6.3f s  one compression %6.3f s  %5.2f x  %s\n", "Exact",
           cases[i].name, probe.exactSeconds[i], plain, ratio,
           ratio <= exactGoal ? "ok" : "ABOVE GOAL 1.10 x");
    printf("%-10s %-28s longest without an answer %5.1f ms  %s\n", "Answer", cases[i].name,
           probe.longestAnswer[i] * 1e3,
           probe.longestAnswer[i] < answerGoalSeconds ? "ok" : "ABOVE GOAL 20 ms");
  }
}
