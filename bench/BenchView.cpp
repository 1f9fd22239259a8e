#include "bench/BenchView.h"

#include <stdio.h>
#include <stdlib.h>

#include "bench/BenchSave.h"
#include "bench/BenchTiming.h"
#include "engine/CompressionJob.h"

namespace {

const char* const windowClass = "KestrelBenchDialog";
constexpr double gapLimit = 0.002;
constexpr double listedGap = 0.0015;

void registerWindowClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA windowClassRecord = {};
  windowClassRecord.lpfnWndProc = DefWindowProcA;
  windowClassRecord.hInstance = GetModuleHandleA(nullptr);
  windowClassRecord.lpszClassName = windowClass;
  if (!RegisterClassA(&windowClassRecord)) benchFailure("registering the window class");
  registered = true;
}

HWND childControl(HWND parent, const char* className, int top) {
  HWND control = CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, 10, top, 300, 20, parent,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!control) benchFailure("creating a control");
  return control;
}

// The readout's estimate: bytes so far extrapolated over the raw size.
uint32_t estimatedSize(const CompressionJob& job) {
  if (job.bytesWritten == 0 || job.bytesConsumed == 0) return job.rawSize / 50 + 50;
  return uint32_t(uint64_t(job.bytesWritten) * job.rawSize / job.bytesConsumed);
}

}  // namespace

const char* runPartName(RunPart part) {
  switch (part) {
    case RunPart::rows: return "rows";
    case RunPart::finishing: return "finishing the file";
    case RunPart::end: return "end of the run";
    case RunPart::count: break;
  }
  return "?";
}

BenchView::BenchView(CompressionJob& job, ViewCost cost) : job_(job), cost_(cost) {
  registerWindowClass();
  window_ = CreateWindowExA(0, windowClass, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window_) benchFailure("creating the hidden window");
  status_ = childControl(window_, "STATIC", 10);
  finalSize_ = childControl(window_, "STATIC", 40);
  find_ = childControl(window_, "BUTTON", 70);
}

BenchView::~BenchView() { DestroyWindow(window_); }

void BenchView::begin() {
  pumps = 0;
  estimates = 0;
  pumpSeconds = 0;
  textSeconds = 0;
  longestText = 0;
  for (GapFigures& part : gaps) part = GapFigures();
  lastPumpEnd_ = secondsNow();
}

void BenchView::end() { noteGap(secondsNow()); }

RunPart BenchView::currentPart() const {
  if (!job_.running) return RunPart::end;
  return job_.bytesConsumed < job_.rawSize ? RunPart::rows : RunPart::finishing;
}

void BenchView::noteGap(double now) {
  const double gap = now - lastPumpEnd_;
  const RunPart part = currentPart();
  GapFigures& figures = gaps[int(part)];
  if (gap > figures.longest) figures.longest = gap;
  if (gap >= gapLimit) figures.overLimit++;
  if (gap > listedGap && getenv("KESTREL_BENCH_GAPS")) {
    fprintf(stderr, "gap %.2f ms after pump %d, %s\n", gap * 1e3, pumps, runPartName(part));
  }
}

void BenchView::pumpMessages() {
  const double start = secondsNow();
  noteGap(start);
  MSG message;
  while (cost_ != ViewCost::none && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  pumps++;
  lastPumpEnd_ = secondsNow();
  pumpSeconds += lastPumpEnd_ - start;
}

void BenchView::setText(HWND control, const char* text) {
  const double start = secondsNow();
  if (cost_ == ViewCost::pumpsAndTexts) SetWindowTextA(control, text);
  const double took = secondsNow() - start;
  textSeconds += took;
  if (took > longestText) longestText = took;
}

void BenchView::runStarted() {
  if (cost_ == ViewCost::pumpsAndTexts) EnableWindow(find_, FALSE);
  writeEstimate();
  estimateThrottle_.wrote();
  setText(finalSize_, "");
}

void BenchView::runCompleted() {
  char text[100];
  snprintf(text, sizeof text, "File Size:  %u bytes - %u seconds @ %s kbps", job_.bytesWritten,
           unsigned((128000 + uint64_t(job_.bytesWritten) * 8) / 256000), "256");
  setText(status_, text);
  snprintf(text, sizeof text, "%u K", job_.bytesWritten / 1024);
  setText(finalSize_, text);
  if (cost_ == ViewCost::pumpsAndTexts) EnableWindow(find_, TRUE);
}

// As the dialog's view does: the counters move every 4096 bytes, the line is
// rewritten at most ten times a second.
void BenchView::showEstimate() {
  estimates++;
  if (estimateThrottle_.due()) writeEstimate();
}

void BenchView::writeEstimate() {
  char text[60];
  snprintf(text, sizeof text, "Estimated File Size:  %u bytes", estimatedSize(job_));
  setText(status_, text);
}
