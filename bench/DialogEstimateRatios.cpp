// The dialog's estimate on a large photograph:
//  - one preview tile, the module's codec (two codec objects kept for the
//    cache) against a plain create, compress, decompress and destroy per tile;
//  - a whole dialog run on its worker, from its start to its end taken over,
//    against one plain libjpeg compression of the same settings;
//  - the estimate that the spread sample gives, against the exact size;
//  - the real dialog's exact size after a change and its answers meanwhile
//    (DialogResponse.cpp).
#include <stdio.h>
#include <string.h>

#include "bench/BenchMeasures.h"
#include "bench/BenchSave.h"
#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "bench/BenchView.h"
#include "bench/PlainTile.h"
#include "engine/job/CompressionJob.h"
#include "engine/preview/TileCodec.h"
#include "engine/preview/TileStream.h"
#include "helpers/JpegEncode.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int tileTurns = 5;
constexpr int runTurns = 3;
constexpr uint32_t tileSampleStep = 7;  // every seventh tile in reading order
constexpr double tileGoalMicroseconds = 60;
constexpr double runGoal = 1.10;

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

// One dialog run on the worker, from its start to its end taken over, and
// the first estimate the readout shows from the spread sample, with the share
// of the run's time it came at.
struct RunFigures {
  double seconds = 1e30;
  uint32_t exact = 0;
  uint32_t sampled = 0;
  double sampledAt = 0;
};

RunFigures dialogRun(BenchImage& image, const CompressionSettings& settings) {
  CompressionJob job(image.width, image.height, image.pixelData(), image.rowBytes, nullptr, 0);
  applySettings(job, settings);
  job.setMode(RunDialog);
  BenchView view;
  job.view = &view;
  RunFigures figures;
  double sampledAt = 0;
  const double start = secondsNow();
  const bool done = view.runToEnd(job, [&] {
    if (figures.sampled == 0 && job.sampledSize != 0) {
      figures.sampled = job.sampledSize;
      sampledAt = secondsNow() - start;
    }
  });
  figures.seconds = secondsNow() - start;
  if (!done || !job.completedStream()) benchFailure("the dialog run");
  figures.exact = job.bytesWritten;
  figures.sampledAt = sampledAt / figures.seconds;
  job.view = nullptr;
  return figures;
}

double plainCompression(BenchImage& image, const CompressionSettings& settings) {
  const PlainImage plain = {image.pixelData(), image.width, image.height, image.rowBytes, 3};
  const LibraryParameters parameters = libraryParametersOf(settings);
  return secondsOf([&] { encodeJpeg(plain, parameters); });
}

void benchDialogRun(BenchImage& image, const NamedSettings& c) {
  RunFigures best;
  double plain = 1e30;
  for (int i = 0; i < runTurns; i++) {
    const RunFigures run = dialogRun(image, c.settings);
    if (run.seconds < best.seconds) best = run;
    const double seconds = plainCompression(image, c.settings);
    if (seconds < plain) plain = seconds;
  }
  const double ratio = best.seconds / plain;
  printf("%-10s %-28s worker run %6.3f s  plain %6.3f s  %5.2f x  %s\n", "Run", c.name,
         best.seconds, plain, ratio, ratio <= runGoal ? "ok" : "ABOVE GOAL 1.10 x");
}

}  // namespace

void benchEstimateError(BenchImage& image, const char* label) {
  const NamedSettings cases[] = {
      {"q50 s10 huffman (defaults)", CompressionSettings()},
      {"q50 s10 progressive", settingsWith(50, 10, 0, 1, 1)},
  };
  for (const NamedSettings& c : cases) {
    const RunFigures run = dialogRun(image, c.settings);
    const double error = run.exact ? (double(run.sampled) / run.exact - 1) * 100 : 0;
    const bool ok = run.sampled != 0 && run.sampledAt <= 0.1 && error <= 5 && error >= -5;
    printf("%-10s %-8s %-28s exact %9u  estimate %9u  %+5.1f %% at %4.1f %% of the run  %s\n",
           "Estimate", label, c.name, unsigned(run.exact), unsigned(run.sampled), error,
           run.sampledAt * 100, ok ? "ok" : "OUTSIDE GOAL 5 % AT A TENTH");
  }
}

void benchDialogEstimate(BenchImage& image) {
  const NamedSettings tileCases[] = {
      {"q50 s10 (defaults)", CompressionSettings()},
      {"q90 s0 better image", settingsWith(90, 0, 1)},
      {"q50 s10 4:2:2", at422(CompressionSettings())},
  };
  for (const NamedSettings& c : tileCases) benchTileSpeed(image, c);
  const NamedSettings runCases[] = {
      {"q50 s10 huffman (defaults)", CompressionSettings()},
      {"q50 s10 progressive", settingsWith(50, 10, 0, 1, 1)},
      {"q50 s10 plain huffman", settingsWith(50, 10, 0, 0, 0)},
  };
  printf(
      "           (the run on its worker thread, no dialog, against one plain libjpeg\n"
      "            compression of the same settings)\n");
  for (const NamedSettings& c : runCases) benchDialogRun(image, c);
  benchEstimateError(image, "dialog");
  benchDialogResponse(image);
}
