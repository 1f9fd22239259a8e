// The dialog's background estimate on a large photograph:
//  - one preview tile, the module's codec (two codec objects kept for the
//    run) against a plain create, compress, decompress and destroy per tile;
//  - a whole dialog run, from WM_START_RUN to the final readout, against one
//    whole-image measuring run, with a view that pays Wine's price for pumps
//    and control texts;
//  - the longest time the dialog goes without a pump during such a run.
#include <stdio.h>
#include <string.h>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "bench/BenchView.h"
#include "bench/PlainTile.h"
#include "engine/CompressionJob.h"
#include "engine/TileCodec.h"
#include "engine/TileStream.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int tileTurns = 5;
constexpr int runTurns = 3;
constexpr uint32_t tileSampleStep = 7;  // every seventh tile in reading order
constexpr double tileGoalMicroseconds = 60;
constexpr double overheadGoal = 0.15;
constexpr double gapGoalSeconds = 0.002;

// The tile at (column, row) of the image, decoded into the pane.
TilePixels tileAt(BenchImage& image, uint8_t* pane, int32_t paneRowBytes, uint32_t column,
                  uint32_t row) {
  const uint32_t x0 = column * tileSize, y0 = row * tileSize;
  const uint32_t tw = image.width - x0 < tileSize ? image.width - x0 : tileSize;
  const uint32_t th = image.height - y0 < tileSize ? image.height - y0 : tileSize;
  return {image.pixelData() + size_t(y0) * image.rowBytes + size_t(x0) * 3,
          image.rowBytes,
          pane + size_t(y0) * paneRowBytes + size_t(x0) * 4,
          paneRowBytes,
          tw,
          th};
}

template <typename Action>
void forEachTile(BenchImage& image, uint32_t step, Action action) {
  const uint32_t across = (image.width + tileSize - 1) / tileSize;
  const uint32_t down = (image.height + tileSize - 1) / tileSize;
  for (uint32_t index = 0; index < across * down; index += step) {
    action(index % across, index / across);
  }
}

uint32_t tileCount(const BenchImage& image, uint32_t step) {
  const uint32_t all =
      ((image.width + tileSize - 1) / tileSize) * ((image.height + tileSize - 1) / tileSize);
  return (all + step - 1) / step;
}

// Our tiles: one codec for all of them, as a dialog run keeps it.
void ourTiles(BenchImage& image, const CompressionSettings& settings, std::vector<uint8_t>& pane,
              int32_t paneRowBytes, uint32_t step) {
  TileStream stream;
  TileCodec codec(settings, false, stream);
  forEachTile(image, step, [&](uint32_t column, uint32_t row) {
    codec.render(tileAt(image, pane.data(), paneRowBytes, column, row));
  });
}

void benchTileSpeed(BenchImage& image, const NamedSettings& c) {
  const int32_t paneRowBytes = int32_t(image.width + 7) * 4;
  std::vector<uint8_t> ourPane(size_t(paneRowBytes) * (image.height + 7));
  std::vector<uint8_t> plainPane(ourPane.size());
  std::vector<uint8_t> plainStream;
  const PairTimes times = bestOfTurns(
      tileTurns, [&] { ourTiles(image, c.settings, ourPane, paneRowBytes, tileSampleStep); },
      [&] {
        forEachTile(image, tileSampleStep, [&](uint32_t column, uint32_t row) {
          plainTile(tileAt(image, plainPane.data(), paneRowBytes, column, row), c.settings,
                    plainStream);
        });
      });
  const double count = tileCount(image, tileSampleStep);
  const double ours = times.ours / count * 1e6, plain = times.plain / count * 1e6;
  printf("%-10s %-28s ours %6.1f us  plain %6.1f us  ratio %5.2f  %s\n", "Tile", c.name, ours,
         plain, times.ratio(), ours <= tileGoalMicroseconds ? "ok" : "ABOVE GOAL 60 us");
  // The fourth byte of a pixel is nobody's: ours may write it, plain does not.
  for (size_t i = 0; i < ourPane.size(); i += 4) {
    if (memcmp(&ourPane[i], &plainPane[i], 3) != 0) {
      printf("  MISMATCH: our tiles differ from plain libjpeg's\n");
      break;
    }
  }
}

struct RunFigures {
  double seconds = 1e30;
  int pumps = 0;
  int estimates = 0;
  double pumpSeconds = 0;
  double textSeconds = 0;
  double longestText = 0;
  GapFigures gaps[int(RunPart::count)];
};

// One dialog run from WM_START_RUN to the final readout.
RunFigures dialogRun(BenchImage& image, const CompressionSettings& settings, ViewCost cost) {
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, image.maskData(),
                     int32_t(image.width));
  applySettings(job, settings);
  job.setMode(RunDialog);
  BenchView view(job, cost);
  job.view = &view;
  RunFigures figures;
  view.begin();
  figures.seconds = secondsOf([&] {
    try {
      job.run();
    } catch (ErrorCode) {
      benchFailure("the dialog run");
    }
  });
  view.end();
  if (view.estimates == 0) benchFailure("the dialog run showed no estimate");
  figures.pumps = view.pumps;
  figures.estimates = view.estimates;
  figures.pumpSeconds = view.pumpSeconds;
  figures.textSeconds = view.textSeconds;
  figures.longestText = view.longestText;
  for (int part = 0; part < int(RunPart::count); part++) figures.gaps[part] = view.gaps[part];
  job.view = nullptr;
  return figures;
}

// The same work without the run around it: one measuring run.
double backToBack(BenchImage& image, const CompressionSettings& settings) {
  return secondsOf([&] { moduleMeasure(image, settings); });
}

struct RunCase {
  const char* name;
  CompressionSettings settings;
  ViewCost cost;
};

void benchDialogRun(BenchImage& image, const RunCase& c) {
  RunFigures best;
  GapFigures gaps[int(RunPart::count)];
  double baseline = 1e30;
  double longestText = 0;
  for (int i = 0; i < runTurns; i++) {
    const RunFigures run = dialogRun(image, c.settings, c.cost);
    if (run.longestText > longestText) longestText = run.longestText;
    const double plain = backToBack(image, c.settings);
    if (run.seconds < best.seconds) best = run;
    for (int part = 0; part < int(RunPart::count); part++) {
      if (run.gaps[part].longest > gaps[part].longest) gaps[part].longest = run.gaps[part].longest;
      gaps[part].overLimit += run.gaps[part].overLimit;
    }
    if (plain < baseline) baseline = plain;
  }
  const double overhead = best.seconds / baseline - 1;
  printf("%-10s %-28s run %6.3f s  measure %6.3f s  overhead %5.1f %%  %s\n", "Estimate", c.name,
         best.seconds, baseline, overhead * 100,
         overhead <= overheadGoal ? "ok" : "ABOVE GOAL 15 %");
  printf("%-39s of the run: %d pumps %5.1f ms, %d control texts %5.1f ms; the rest %+5.1f %%\n", "",
         best.pumps, best.pumpSeconds * 1e3, best.estimates + 2, best.textSeconds * 1e3,
         ((best.seconds - best.pumpSeconds - best.textSeconds) / baseline - 1) * 100);
  double longest = 0;
  for (const GapFigures& part : gaps) longest = part.longest > longest ? part.longest : longest;
  printf("%-10s %-28s longest gap %5.2f ms  %s  (longest single control text %.2f ms)\n", "Pumps",
         c.name, longest * 1e3, longest < gapGoalSeconds ? "ok" : "ABOVE GOAL 2 ms",
         longestText * 1e3);
  for (int part = 0; part < int(RunPart::count); part++) {
    printf("%-39s %-20s longest %5.2f ms, %2d of 2 ms or more in %d runs\n", "",
           runPartName(RunPart(part)), gaps[part].longest * 1e3, gaps[part].overLimit, runTurns);
  }
}

}  // namespace

void benchDialogEstimate(BenchImage& image) {
  const NamedSettings tileCases[] = {
      {"q50 s10 (defaults)", CompressionSettings()},
      {"q90 s0 better image", settingsWith(90, 0, 1)},
  };
  for (const NamedSettings& c : tileCases) benchTileSpeed(image, c);
  const RunCase runCases[] = {
      {"q50 s10 huffman (defaults)", CompressionSettings(), ViewCost::pumpsAndTexts},
      {"q50 s10 progressive", settingsWith(50, 10, 0, 1, 1), ViewCost::pumpsAndTexts},
      {"q50 s10 plain huffman", settingsWith(50, 10, 0, 0, 0), ViewCost::pumpsAndTexts},
      {"defaults, pumps, no texts", CompressionSettings(), ViewCost::pumps},
      {"progressive, pumps, no texts", settingsWith(50, 10, 0, 1, 1), ViewCost::pumps},
      {"defaults, no pumps or texts", CompressionSettings(), ViewCost::none},
  };
  printf(
      "           (the view pumps a real queue and sets real control texts, unless the\n"
      "            case says otherwise; the run renders no tiles: the panes do)\n");
  for (const RunCase& c : runCases) benchDialogRun(image, c);
}
