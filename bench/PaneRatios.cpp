// The preview panes on the dialog photograph, built on a real window as the
// dialog builds them, each figure against one plain libjpeg compression of
// the same settings:
//  - at 100 %, after a change of quality, until every tile the JPEG pane shows
//    holds the new settings (the batches pumped as the dialog's loop would);
//  - at Fit, after a change, the dialog run on its worker until its end is
//    taken over, then the scaled decoding of the stream it kept (on the
//    panes' thread, until the dialog's loop takes the picture over) and the
//    pane's repaint, as the dialog does when a run completes;
//  - what the panes hold at each level, against the two whole-image bitmaps
//    they held before.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "bench/BenchView.h"
#include "dialog/PreviewPanes.h"
#include "engine/job/CompressionJob.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int turns = 3;
constexpr double tilesGoal = 0.05;
constexpr double fitGoal = 1.3;
constexpr double megabyte = 1024.0 * 1024.0;
// The dialog's pane placeholders, 140 dialog units of its 8-point font.
constexpr int paneSide = 212;
const char* const windowClass = "KestrelBenchPanes";

// A visible window with the two placeholders, as the dialog has them.
class PaneWindow {
 public:
  PaneWindow() {
    WNDCLASSA record = {};
    record.lpfnWndProc = DefWindowProcA;
    record.hInstance = GetModuleHandleA(nullptr);
    record.lpszClassName = windowClass;
    RegisterClassA(&record);
    window =
        CreateWindowExA(0, windowClass, "panes", WS_POPUP | WS_VISIBLE, 0, 0, 2 * paneSide + 40,
                        paneSide + 60, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) benchFailure("creating the panes' window");
    source = placeholder(10);
    jpeg = placeholder(paneSide + 30);
    label = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, paneSide + 20, 200, 20,
                            window, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~PaneWindow() { DestroyWindow(window); }
  PaneWindow(const PaneWindow&) = delete;
  PaneWindow& operator=(const PaneWindow&) = delete;

  HWND window, source, jpeg, label;

 private:
  HWND placeholder(int left) {
    HWND control = CreateWindowExA(0, "STATIC", "", WS_CHILD, left, 10, paneSide, paneSide, window,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!control) benchFailure("creating a placeholder");
    return control;
  }
};

// The dialog's loop, until every tile shown holds the settings, or below
// 100 % the panes' thread has made the pictures of the level.
void pumpUntilTilesDone(PreviewPanes& panes) {
  MSG message;
  while ((panes.tilesPending() || panes.picturesPending()) &&
         GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The run that a change starts, and the file it kept given to the panes.
void showFile(CompressionJob& job, BenchView& view, PreviewPanes& panes) {
  job.setMode(RunDialog);
  if (!view.runToEnd(job, [] {})) benchFailure("the dialog run");
  const FinishedStream* stream = job.completedStream();
  if (!stream) benchFailure("the run's kept stream");
  panes.showCompressedFile(stream->data(), stream->size());
  pumpUntilTilesDone(panes);
}

struct PaneFigures {
  double tiles = 1e30, fit = 1e30, fitDecode = 1e30, plain = 1e30;
  size_t held[4] = {};  // 100 %, Fit, 50 %, 25 %
};

PaneFigures measurePanes(BenchImage& image, const NamedSettings& c, HINSTANCE module) {
  PaneWindow window;
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, image.maskData(),
                     int32_t(image.width));
  applySettings(job, c.settings);
  BenchView view;
  job.view = &view;
  const PanePlacement where = {window.window, window.source, window.jpeg, window.label, module};
  PreviewPanes panes(where, job, ZoomLevel::actual, true, true);
  pumpUntilTilesDone(panes);
  PaneFigures figures;
  figures.held[0] = panes.bytesHeld();
  const int x = paneSide / 2, y = paneSide / 2;
  for (int turn = 0; turn < turns; turn++) {
    panes.zoomTo(ZoomLevel::actual, x, y);
    job.setQuality(c.settings.quality + 1 + turn % 2);
    figures.tiles = std::min(figures.tiles, secondsOf([&] {
                               panes.settingsChanged();
                               pumpUntilTilesDone(panes);
                             }));
    figures.plain = std::min(figures.plain, secondsOf([&] { plainMeasure(image, c.library); }));
    panes.zoomTo(ZoomLevel::fit, x, y);
    job.setQuality(c.settings.quality + 1 + (turn + 1) % 2);
    figures.fit = std::min(figures.fit, secondsOf([&] { showFile(job, view, panes); }));
    const FinishedStream* stream = job.completedStream();
    figures.fitDecode = std::min(figures.fitDecode, secondsOf([&] {
                                   panes.showCompressedFile(stream->data(), stream->size());
                                   pumpUntilTilesDone(panes);
                                 }));
  }
  figures.held[1] = panes.bytesHeld();
  panes.zoomTo(ZoomLevel::half, x, y);
  showFile(job, view, panes);
  figures.held[2] = panes.bytesHeld();
  panes.zoomTo(ZoomLevel::quarter, x, y);
  showFile(job, view, panes);
  figures.held[3] = panes.bytesHeld();
  job.view = nullptr;
  return figures;
}

CompressionSettings smallerFileSettings() {
  CompressionSettings settings;
  settings.smallerFile = 1;
  return settings;
}

}  // namespace

void benchPanes(BenchImage& image) {
  HINSTANCE module = LoadLibraryA("Kestrel4.dll");  // the panes' templates and cursors
  if (!module) benchFailure("loading Kestrel4.dll for its resources");
  const NamedSettings cases[] = {
      {"q50 s10 huffman (defaults)", CompressionSettings(), {50, 10, false, false, true}},
      {"q50 s10 progressive", settingsWith(50, 10, 0, 1, 1), {50, 10, false, true, true}},
      {"q50 s10 4:2:2", at422(CompressionSettings()), {50, 10, false, false, true, true}},
      // Against the standard file: a smaller file's tiles each capture and
      // quantise a transform of their own.
      {"q50 s10 smaller file", smallerFileSettings(), {50, 10, false, false, true}},
      {"q50 s10 smaller file 4:2:2",
       at422(smallerFileSettings()),
       {50, 10, false, false, true, true}},
  };
  for (const NamedSettings& c : cases) {
    PaneFigures f;
    try {
      f = measurePanes(image, c, module);
    } catch (ErrorCode) {
      benchFailure("the panes");
    }
    const double tiles = f.tiles / f.plain, fit = f.fit / f.plain;
    printf("%-10s %-28s tiles shown at 100 %% %6.3f s  plain file %6.3f s  ratio %5.3f  %s\n",
           "Panes", c.name, f.tiles, f.plain, tiles, tiles <= tilesGoal ? "ok" : "ABOVE GOAL 0.05");
    printf("%-10s %-28s Fit %6.3f s (run, then scaled decode and paint %5.3f s)  ratio %5.2f  %s\n",
           "Panes", c.name, f.fit, f.fitDecode, fit, fit <= fitGoal ? "ok" : "ABOVE GOAL 1.3");
    printf("%-10s %-28s held at 100 %% %5.1f MB, Fit %5.1f MB, 50 %% %5.1f MB, 25 %% %5.1f MB\n",
           "Panes", c.name, f.held[0] / megabyte, f.held[1] / megabyte, f.held[2] / megabyte,
           f.held[3] / megabyte);
  }
  printf("%-39s (before: two whole-image bitmaps, %.1f MB)\n", "",
         2.0 * (image.width + 7.0) * (image.height + 7.0) * 4 / megabyte);
  FreeLibrary(module);
}
