/*
 * Plots file size and SSIM against quality in a popup window while sizing workers measure the
 * points. The entry function keeps the window's state on its own stack, hands its address to the
 * window through the user data, and pumps messages until the window is destroyed. A progress
 * message from the run repaints the whole plot from the answers so far, with fresh scales. A click
 * only records a quality; the job receives it after the run has ended and the dialog is enabled
 * again. The state must therefore outlive both the run and the window.
 */
#include "dialog/CurveView.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "api/Owners.h"
#include "dialog/ControlIds.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/JobSizingSource.h"
#include "engine/sizing/SizingRun.h"
#include "engine/sizing/WorkerPlan.h"
#include "support/ErrorCodes.h"
#include "support/PromptClose.h"

namespace {

constexpr char curveClass[] = "KestrelQualityCurve";
constexpr char curveDoneCaption[] = "Curve: size and SSIM over quality, every point measured";
constexpr int margin = 56;

// What the window shows and what it chose; reached through its user data.
struct CurveState {
  // Items and answers share an index: entry i belongs to quality i * curveStep. The run is given
  // pointers into both vectors, so neither may be resized while it lives.
  std::vector<SizingRequestItem> items;
  std::vector<SizingAnswer> answers;
  // Counts the progress messages received, not the answers found in the measured state.
  int measured = 0;
  int quality = 0;           // the dialog's, marked
  uint32_t targetBytes = 0;  // the target box's, drawn as a line
  int chosen = -1;           // the click's quality, -1 for none
  bool closed = false;
};

// Null until createCurveWindow has stored the pointer; messages sent during creation arrive before
// that, so callers test for it.
CurveState* stateOf(HWND window) {
  return reinterpret_cast<CurveState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Maps values to client pixels. Pixel rows grow downwards, so heights are subtracted from the
// plot's bottom. With a plot from x 56 to 556, quality 25 lies at 56 + 125 = 181.
struct Scales {
  RECT plot;
  double mostBytes;
  double leastSsim;
  int x(double quality) const { return plot.left + int(quality * (plot.right - plot.left) / 100); }
  int yBytes(double bytes) const {
    return plot.bottom - int(bytes / mostBytes * (plot.bottom - plot.top));
  }
  int ySsim(double ssim) const {
    const double span = 1.0 - leastSsim;
    return plot.bottom - int((ssim - leastSsim) / span * (plot.bottom - plot.top));
  }
};

// The starting values keep both divisions valid: mostBytes never falls below 1, and leastSsim
// never rises above 0.99, so the SSIM span is at least about 0.01. An SSIM that is not finite is
// passed over, as it would spoil the scale.
Scales scalesOf(HWND window, const CurveState& state) {
  Scales scales = {curvePlotArea(window), 1, 0.99};
  for (const SizingAnswer& answer : state.answers) {
    if (answer.state != TrialState::measured) continue;
    if (answer.bytes > scales.mostBytes) scales.mostBytes = answer.bytes;
    if (isfinite(answer.ssim) && answer.ssim < scales.leastSsim) scales.leastSsim = answer.ssim;
  }
  return scales;
}

void text(HDC dc, int x, int y, const char* words, UINT align) {
  SetTextAlign(dc, align);
  TextOutA(dc, x, y, words, int(strlen(words)));
}

void drawAxes(HDC dc, const Scales& s, const CurveState& state) {
  // Rectangle leaves out its right and bottom edges; the added 1 puts the frame on the pixels
  // where quality 100 and the lowest values are drawn.
  Rectangle(dc, s.plot.left, s.plot.top, s.plot.right + 1, s.plot.bottom + 1);
  char label[128];
  for (int quality = 0; quality <= 100; quality += 25) {
    snprintf(label, sizeof label, "%d", quality);
    text(dc, s.x(quality), s.plot.bottom + 4, label, TA_CENTER | TA_TOP);
  }
  snprintf(label, sizeof label, "%.0f K", s.mostBytes / 1024);
  text(dc, s.plot.left - 4, s.plot.top, label, TA_RIGHT | TA_TOP);
  text(dc, s.plot.left - 4, s.plot.bottom - 12, "0", TA_RIGHT | TA_TOP);
  snprintf(label, sizeof label, "%.3f", s.leastSsim);
  text(dc, s.plot.right + 4, s.plot.bottom - 12, label, TA_LEFT | TA_TOP);
  text(dc, s.plot.right + 4, s.plot.top, "SSIM 1", TA_LEFT | TA_TOP);
  snprintf(label, sizeof label,
           "quality: %d of 101 measured (points), the rest interpolated (dotted); "
           "blue size, red SSIM, green the target",
           state.measured);
  text(dc, (s.plot.left + s.plot.right) / 2, s.plot.bottom + 20, label, TA_CENTER | TA_TOP);
}

void drawMarks(HDC dc, const Scales& s, const CurveState& state) {
  // Declared before the selection, so that the selection is destroyed first: a GDI pen must be out
  // of the device context before it is deleted.
  GdiObject grey(CreatePen(PS_SOLID, 1, RGB(128, 128, 128)));
  SelectedObject pen(dc, grey.get());
  MoveToEx(dc, s.x(state.quality), s.plot.top, nullptr);
  LineTo(dc, s.x(state.quality), s.plot.bottom);
  // Zero means no target. A target above the largest size measured so far would fall outside the
  // frame, so its line may appear only once a larger size has come in.
  if (state.targetBytes && state.targetBytes <= s.mostBytes) {
    GdiObject dashed(CreatePen(PS_DASH, 1, RGB(0, 128, 0)));
    SelectedObject targetPen(dc, dashed.get());
    MoveToEx(dc, s.plot.left, s.yBytes(state.targetBytes), nullptr);
    LineTo(dc, s.plot.right, s.yBytes(state.targetBytes));
  }
}

// Joins each measured point to the last measured one before it, so points still missing are
// bridged: with only qualities 0 and 10 in, one line spans both, and the repaint after 5 arrives
// splits it.
void drawCurves(HDC dc, const Scales& s, const CurveState& state) {
  GdiObject dotted(CreatePen(PS_DOT, 1, RGB(31, 95, 191)));
  GdiObject red(CreatePen(PS_SOLID, 1, RGB(192, 57, 43)));
  GdiObject blue(CreateSolidBrush(RGB(31, 95, 191)));
  int previous = -1;
  for (int i = 0; i < curvePoints; i++) {
    const SizingAnswer& answer = state.answers[i];
    if (answer.state != TrialState::measured) continue;
    const int x = s.x(i * curveStep), y = s.yBytes(answer.bytes);
    // FillRect excludes the right and bottom edges, so this is a 5 by 5 square centred on the
    // point.
    RECT point = {x - 2, y - 2, x + 3, y + 3};
    FillRect(dc, &point, static_cast<HBRUSH>(blue.get()));
    if (previous >= 0) {
      const SizingAnswer& last = state.answers[previous];
      SelectedObject pen(dc, dotted.get());
      MoveToEx(dc, s.x(previous * curveStep), s.yBytes(last.bytes), nullptr);
      LineTo(dc, x, y);
      // An SSIM segment needs two finite ends; otherwise the red curve has a gap while the size
      // line continues.
      if (isfinite(answer.ssim) && isfinite(last.ssim)) {
        SelectedObject ssimPen(dc, red.get());
        MoveToEx(dc, s.x(previous * curveStep), s.ySsim(last.ssim), nullptr);
        LineTo(dc, x, s.ySsim(answer.ssim));
      }
    }
    previous = i;
  }
}

void paintCurve(HWND window) {
  // Opened before the state is tested: a WM_PAINT that is answered without validating the window
  // would be sent again and again.
  PaintScope paint(window);
  const CurveState* state = stateOf(window);
  if (!state) return;
  HDC dc = paint.dc();
  // Keeps the gaps of dashed and dotted pens, and the ground behind labels, from being filled with
  // the background colour.
  SetBkMode(dc, TRANSPARENT);
  SelectedObject font(dc, GetStockObject(DEFAULT_GUI_FONT));
  const Scales scales = scalesOf(window, *state);
  drawAxes(dc, scales, *state);
  drawMarks(dc, scales, *state);
  drawCurves(dc, scales, *state);
}

LRESULT CALLBACK curveProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CurveState* state = stateOf(window);
  switch (message) {
    case WM_PAINT: paintCurve(window); return 0;
    case WM_CURVE_MEASURED:
      if (state && ++state->measured == curvePoints) SetWindowTextA(window, curveDoneCaption);
      // The background is erased too, because a new extreme changes the scales and moves points
      // already drawn.
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      const RECT plot = curvePlotArea(window);
      const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
      // Right and bottom edges count as inside, unlike in PtInRect, so that quality 100 can be
      // clicked.
      if (!state || x < plot.left || x > plot.right || y < plot.top || y > plot.bottom) return 0;
      // Stored before the window is destroyed, since WM_DESTROY ends the loop after which the
      // choice is read.
      state->chosen = curveQualityAt(plot, x);
      destroyWindowPromptly(window);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) destroyWindowPromptly(window);
      return 0;
    // Reached by click, Escape and close box alike. It sets a flag rather than posting WM_QUIT,
    // which would also end the loops outside this one.
    case WM_DESTROY:
      if (state) state->closed = true;
      return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

HWND createCurveWindow(HINSTANCE instance, HWND dialog, CurveState* state) {
  WNDCLASSA type = {};
  type.lpfnWndProc = curveProc;
  type.hInstance = instance;
  type.hCursor = LoadCursor(nullptr, IDC_CROSS);
  type.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  type.lpszClassName = curveClass;
  RegisterClassA(&type);  // fails harmlessly once registered
  RECT owner = {};
  GetWindowRect(dialog, &owner);
  HWND window =
      CreateWindowExA(WS_EX_DLGMODALFRAME, curveClass, "Curve: size and SSIM over quality",
                      WS_POPUP | WS_CAPTION | WS_SYSMENU, owner.left + 20, owner.top + 20, 620, 390,
                      dialog, nullptr, instance, nullptr);
  if (!window) return nullptr;
  // Set before the window is shown, so that its first visible paint finds the state.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  ShowWindow(window, SW_SHOW);
  return window;
}

// The target box's kilobytes as bytes, or 0 for none: "300" gives 307200, while text without
// digits, zero and negatives give 0. The upper bound keeps the product within 32 bits, as 4194304
// * 1024 would be exactly 2^32.
uint32_t targetOf(HWND dialog) {
  char words[16] = {};
  GetDlgItemTextA(dialog, IDC_TARGET_EDIT, words, sizeof words);
  const long kilobytes = strtol(words, nullptr, 10);
  return kilobytes > 0 && kilobytes < 4194304 ? uint32_t(kilobytes) * 1024 : 0;
}

// The window's own loop, as a modal box has; a WM_QUIT is put back for the
// loop that owns it.
void runCurveLoop(const CurveState& state) {
  MSG message;
  while (!state.closed) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(int(message.wParam));
      return;
    }
    if (got < 0) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

// Painting and click handling both take the plot from here, so they agree on where a quality lies.
// A client area of 600 by 360 gives 56, 16, 544, 316.
RECT curvePlotArea(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  return {client.left + margin, client.top + 16, client.right - margin, client.bottom - 44};
}

// The inverse of Scales::x, rounded to the nearest quality by adding half the width. For a plot
// from 56 to 544, x 300 gives (24400 + 244) / 488 = 50. Any whole quality can result, not just the
// measured multiples of five.
int curveQualityAt(const RECT& plot, int x) {
  const int width = plot.right - plot.left;
  if (width <= 0) return 0;
  const int quality = ((x - plot.left) * 100 + width / 2) / width;
  return quality < 0 ? 0 : quality > 100 ? 100 : quality;
}

void showQualityCurve(CompressionJob& job, HWND dialog) {
  if (job.running) return;
  CurveState state;
  state.quality = job.settings().quality;
  state.targetBytes = targetOf(dialog);
  state.items.assign(curvePoints, {job.settings(), true});
  for (int i = 0; i < curvePoints; i++) state.items[i].settings.quality = uint8_t(i * curveStep);
  state.answers.assign(curvePoints, SizingAnswer());
  const SizingSource source = sizingSourceOf(job, job.settings().smoothRegion != Both);
  const WorkerPlan plan = planWorkers(source.shape, state.items.data(), curvePoints, 0);
  HWND window = createCurveWindow(job.instance, dialog, &state);
  if (!window) return;
  EnableWindow(dialog, FALSE);
  {
    // The block destroys the run while the vectors it points into still exist, and before the
    // job's quality can change.
    SizingRun run(source, state.items.data(), state.answers.data(), curvePoints);
    run.start(plan.workers, window, WM_CURVE_MEASURED);
    runCurveLoop(state);
    // Closed before every point was in: the rest is abandoned at once.
  }
  EnableWindow(dialog, TRUE);
  // The window still exists here only if the loop ended on WM_QUIT or an error. It must go before
  // this function returns, as its user data points to the local state.
  if (IsWindow(window)) destroyWindowPromptly(window);
  SetActiveWindow(dialog);
  // Quality 0 is a valid choice, which is why -1 stands for none.
  if (state.chosen >= 0) job.setQuality(unsigned(state.chosen));
}
